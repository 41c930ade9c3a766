#include "tfrmhandover.h"

#include "loginform.h"

#include <QKeyEvent>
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
    edtOperID->setText("ipdb");
    edtOperID->installEventFilter(this);
    edtPwd->installEventFilter(this);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TFrmHandover::bsSkinBtnOKClick);
    connect(bsSkinBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFrmHandover::Run(CDBOper& db, TDataModuleMgr& module, QWidget* parent) {
    TFrmHandover window(db, module, parent);
    return window.exec() == QDialog::Accepted;
}

void TFrmHandover::bsSkinBtnOKClick() {
    switch (auth_.Attempt(edtOperID->text().toStdString(), edtPwd->text().toStdString())) {
        case CLoginAuth::Outcome::Success:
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
}

bool TFrmHandover::eventFilter(QObject* watched, QEvent* event) {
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
