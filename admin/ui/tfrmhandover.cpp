/*
 * Lets another operator take over through the shared login form, with CLoginAuth in handover mode.
 * The outcome of each attempt goes to FollowAttempt, which handles focus and the end of the
 * dialog. Enter in either edit goes through LoginEnterKey to the same OK handler.
 */
#include "admin/ui/tfrmhandover.h"

#include "admin/ui/loginform.h"

#include <QLineEdit>
#include <QPushButton>

TFrmHandover::TFrmHandover(CDBOper& db, TDataModuleMgr& module, QWidget* parent)
    : QDialog(parent), auth_(db, module, CLoginAuth::Mode::Handover) {
    setObjectName("FrmHandover");
    const LoginForm form = CreateLoginForm(*this, "交班");
    edtOperID = form.id;
    edtPwd = form.password;
    bsSkinBtnOK = form.ok;
    bsSkinBtnCancel = form.cancel;
    // The id starts as "ipdb", and nothing remembered is filled in, so the password starts empty.
    edtOperID->setText("ipdb");
    edtOperID->installEventFilter(this);
    edtPwd->installEventFilter(this);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TFrmHandover::bsSkinBtnOKClick);
    connect(bsSkinBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFrmHandover::Run(CDBOper& db, TDataModuleMgr& module, QWidget* parent) {
    TFrmHandover window(db, module, parent);
    // Only Accepted counts as a handover; cancel or running out of tries leaves the previous
    // operator.
    return window.exec() == QDialog::Accepted;
}

void TFrmHandover::bsSkinBtnOKClick() {
    FollowAttempt(*this, edtOperID, edtPwd,
                  auth_.Attempt(edtOperID->text().toStdString(), edtPwd->text().toStdString()));
}

bool TFrmHandover::eventFilter(QObject* watched, QEvent* event) {
    if (LoginEnterKey(edtOperID, edtPwd, watched, event, [this] { bsSkinBtnOKClick(); })) return true;
    return QDialog::eventFilter(watched, event);
}
