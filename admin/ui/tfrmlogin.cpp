#include "tfrmlogin.h"

#include "loginform.h"
#include "trace.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

TFrmLogin::TFrmLogin(CDBOper& db, TDataModuleMgr& module, QWidget* parent)
    : QDialog(parent), auth_(db, module, CLoginAuth::Mode::Login) {
    setObjectName("FrmLogin");
    const LoginForm form = CreateLoginForm(*this, "系统登录");
    edtOperID = form.id;
    edtPwd = form.password;
    bsSkinBtnOK = form.ok;
    bsSkinBtnCancel = form.cancel;
    chkSavePwd = new QCheckBox("保存密码", this);
    chkSavePwd->setObjectName("chkSavePwd");
    form.grid->addWidget(chkSavePwd, 2, 1);
    edtOperID->installEventFilter(this);
    edtPwd->installEventFilter(this);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TFrmLogin::bsSkinBtnOKClick);
    connect(bsSkinBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    const CLoginAuth::Remembered remembered = CLoginAuth::LoadRemembered();
    edtOperID->setText(QString::fromStdString(remembered.id));
    chkSavePwd->setChecked(remembered.savePassword);
    edtPwd->setText(QString::fromStdString(remembered.password));
}

void TFrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edtPwd->setFocus();
}

void TFrmLogin::bsSkinBtnOKClick() {
    TraceMsg(0, "Begin TFrmLogin::bsSkinBtnOKClick");
    Login();
    TraceMsg(0, "End    TFrmLogin::bsSkinBtnOKClick");
}

void TFrmLogin::Login() {
    TraceMsg(0, "Begin TFrmLogin::Login");
    const std::string id = edtOperID->text().toStdString();
    const std::string password = edtPwd->text().toStdString();
    switch (auth_.Attempt(id, password)) {
        case CLoginAuth::Outcome::Success:
            CLoginAuth::SaveRemembered(id, password, chkSavePwd->isChecked());
            accept();
            break;
        case CLoginAuth::Outcome::GiveUp:
            reject();
            break;
        case CLoginAuth::Outcome::EmptyId:
        case CLoginAuth::Outcome::UnknownId:
            edtOperID->setFocus();
            break;
        case CLoginAuth::Outcome::WrongPassword:
            edtPwd->setFocus();
            edtPwd->selectAll();
            break;
        case CLoginAuth::Outcome::Failed:
            break;
    }
    TraceMsg(0, "End  TFrmLogin::Login");
}

bool TFrmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtOperID) {
                edtPwd->setFocus();
                return true;
            }
            if (watched == edtPwd) {
                bsSkinBtnOKClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
