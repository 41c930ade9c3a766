/*
 * Builds the lock window on the shared login form, adds a warning icon and two text lines above
 * it, and keeps it open until CSysLock says the operator's password was typed again. Run keeps
 * calling exec until Unlocked is true. reject, done and closeEvent pass on only once unlocked, and
 * keyPressEvent swallows Esc, so a right password is the only way out. Enter in the password edit
 * goes through the event filter to the same OK handler as the button.
 */
#include "admin/ui/tdlgsyslock.h"

#include "admin/ui/loginform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TdlgSysLock::TdlgSysLock(const TDataModuleMgr& module, const std::string& operId, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), lock_(module) {
    setObjectName("dlgSysLock");
    const LoginForm form = CreateLoginForm(*this, "系统锁定");
    edtOperID = form.id;
    edtPwd = form.password;
    bsSkinBtnOK = form.ok;
    bsSkinBtnCancel = form.cancel;

    auto* picture = new QLabel(this);
    picture->setObjectName("imgLock");
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    auto* inUse = new QLabel("本终端正在使用中,且已经锁定.", this);
    inUse->setObjectName("lblInUse");
    auto* onlyOperator = new QLabel("本终端只能由操作员解除锁定.", this);
    onlyOperator->setObjectName("lblOnlyOperator");
    auto* texts = new QVBoxLayout;
    texts->addWidget(inUse);
    texts->addWidget(onlyOperator);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(texts, 1);
    // Inserting at index 0 puts the icon row above the form; the cast relies on CreateLoginForm
    // having given the dialog a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, top);

    // The id comes prefilled, so only the password is needed to unlock.
    edtOperID->setText(QString::fromStdString(operId));
    edtPwd->installEventFilter(this);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgSysLock::bsSkinBtnOKClick);
    connect(bsSkinBtnCancel, &QPushButton::clicked, this, &TdlgSysLock::reject);
}

// Centring happens only when there is a parent. If exec ever returns while still locked, the loop
// opens the window again, so Run returns only when unlocked.
void TdlgSysLock::Run(const TDataModuleMgr& module, const std::string& operId, QWidget* parent) {
    TdlgSysLock window(module, operId, parent);
    if (parent) {
        window.adjustSize();
        window.move(parent->geometry().center() - window.rect().center());
    }
    while (!window.Unlocked()) window.exec();
}

void TdlgSysLock::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edtPwd->setFocus();
}

void TdlgSysLock::bsSkinBtnOKClick() {
    // On Unlocked, accept gets through done because Unlocked is already true. On WrongPassword the
    // text is selected so the next typing replaces it.
    switch (lock_.TryUnlock(edtOperID->text().toStdString(), edtPwd->text().toStdString())) {
        case CSysLock::Outcome::Unlocked:
            accept();
            break;
        case CSysLock::Outcome::EmptyId:
            edtOperID->setFocus();
            break;
        case CSysLock::Outcome::WrongPassword:
            edtPwd->setFocus();
            edtPwd->selectAll();
            break;
    }
}

// The cancel button is connected here, so it does nothing while locked.
void TdlgSysLock::reject() {
    if (Unlocked()) QDialog::reject();
}

void TdlgSysLock::done(int result) {
    // Only the right password ends the lock, whatever asked the window to finish.
    if (Unlocked()) QDialog::done(result);
}

void TdlgSysLock::closeEvent(QCloseEvent* event) {
    if (Unlocked()) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void TdlgSysLock::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepting Esc keeps QDialog from turning it into reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TdlgSysLock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtPwd && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true after the OK handler stops the same key from reaching the dialog's
        // default handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bsSkinBtnOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
