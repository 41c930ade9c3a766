/*
 * Builds the shared login widgets and handles the two events the login-style dialogs need: the
 * result of an attempt and the Enter key. CreateLoginForm parents every widget to the dialog and
 * returns raw pointers to them. FollowAttempt and LoginEnterKey are then given those same edits by
 * the dialog, the latter from its event filter. Both buttons have auto-default switched off, so
 * Enter reaches the filter instead of pressing a button.
 */
#include "admin/ui/loginform.h"

#include <QDialog>
#include <QKeyEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginForm CreateLoginForm(QDialog& dialog, const QString& title) {
    LoginForm form;
    dialog.setWindowTitle(title);
    // The layout is installed on the dialog, and all widgets have the dialog as parent, so the
    // dialog owns and deletes them.
    auto* layout = new QVBoxLayout(&dialog);
    form.grid = new QGridLayout;
    layout->addLayout(form.grid);
    auto* idLabel = new QLabel("操作员", &dialog);
    idLabel->setObjectName("lblOperID");
    form.id = new QLineEdit(&dialog);
    form.id->setObjectName("edtOperID");
    // Operator ids are limited to 30 characters, the same limit the operator manager uses.
    form.id->setMaxLength(30);
    // The buddy lets the label's mnemonic move the focus to the edit.
    idLabel->setBuddy(form.id);
    auto* pwdLabel = new QLabel("密码", &dialog);
    pwdLabel->setObjectName("lblPwd");
    form.password = new QLineEdit(&dialog);
    form.password->setObjectName("edtPwd");
    form.password->setEchoMode(QLineEdit::Password);
    pwdLabel->setBuddy(form.password);
    form.grid->addWidget(idLabel, 0, 0);
    form.grid->addWidget(form.id, 0, 1);
    form.grid->addWidget(pwdLabel, 1, 0);
    form.grid->addWidget(form.password, 1, 1);
    form.grid->setColumnMinimumWidth(1, 180);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    form.ok = new QPushButton("确定", &dialog);
    form.ok->setObjectName("bsSkinBtnOK");
    // Without auto-default, Enter in an edit does not click OK, so LoginEnterKey decides what
    // Enter does.
    form.ok->setAutoDefault(false);
    form.cancel = new QPushButton("取消", &dialog);
    form.cancel->setObjectName("bsSkinBtnCancel");
    form.cancel->setAutoDefault(false);
    buttons->addWidget(form.ok);
    buttons->addWidget(form.cancel);
    layout->addLayout(buttons);
    return form;
}

void FollowAttempt(QDialog& dialog, QLineEdit* id, QLineEdit* password, CLoginAuth::Outcome outcome) {
    switch (outcome) {
        case CLoginAuth::Outcome::Success:
            dialog.accept();
            break;
        case CLoginAuth::Outcome::GiveUp:
            dialog.reject();
            break;
        case CLoginAuth::Outcome::EmptyId:
        case CLoginAuth::Outcome::UnknownId:
            id->setFocus();
            break;
        case CLoginAuth::Outcome::WrongPassword:
            password->setFocus();
            password->selectAll();
            break;
        // A database failure leaves focus and window as they are, so the operator can simply try
        // again.
        case CLoginAuth::Outcome::Failed:
            break;
    }
}

bool LoginEnterKey(QLineEdit* id, QLineEdit* password, QObject* watched, QEvent* event,
                   const std::function<void()>& ok) {
    // Other events return false, so the caller passes them on to the default handling.
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // The watched object is compared with both edits, so Enter on any other widget is left alone.
    if (watched == id) {
        password->setFocus();
        return true;
    }
    if (watched == password) {
        ok();
        return true;
    }
    return false;
}
