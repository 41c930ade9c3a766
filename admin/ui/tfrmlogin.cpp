/*
 * The start-up login: the shared login form plus a save-password box, prefilled from what
 * CLoginAuth remembers. Each OK or Enter runs one CLoginAuth attempt. Only a successful one saves
 * the id, password and box state for next time, then FollowAttempt moves focus or ends the dialog.
 */
#include "admin/ui/tfrmlogin.h"

#include "admin/ui/loginform.h"
#include "common/trace.h"

#include <QCheckBox>
#include <QGridLayout>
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
    // Row 2, column 1 puts the box under the edits.
    form.grid->addWidget(chkSavePwd, 2, 1);
    edtOperID->installEventFilter(this);
    edtPwd->installEventFilter(this);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TFrmLogin::bsSkinBtnOKClick);
    connect(bsSkinBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    const CLoginAuth::Remembered remembered = CLoginAuth::LoadRemembered();
    edtOperID->setText(QString::fromStdString(remembered.id));
    chkSavePwd->setChecked(remembered.savePassword);
    // The remembered password can be empty, for example when none was saved yet.
    edtPwd->setText(QString::fromStdString(remembered.password));
}

void TFrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus goes to the password each time, since the id is usually prefilled.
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
    const CLoginAuth::Outcome outcome = auth_.Attempt(id, password);
    // Saving only on success keeps a wrong id or password from replacing what is remembered. It
    // comes before FollowAttempt, which may close the dialog.
    if (outcome == CLoginAuth::Outcome::Success)
        CLoginAuth::SaveRemembered(id, password, chkSavePwd->isChecked());
    FollowAttempt(*this, edtOperID, edtPwd, outcome);
    TraceMsg(0, "End  TFrmLogin::Login");
}

bool TFrmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (LoginEnterKey(edtOperID, edtPwd, watched, event, [this] { bsSkinBtnOKClick(); })) return true;
    return QDialog::eventFilter(watched, event);
}
