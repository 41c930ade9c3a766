#pragma once

#include "admin/coperatorstore.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// The current operator changes his own password. Closes when the new password is stored.
class TdlgChangePWD : public QDialog {
    Q_OBJECT
public:
    TdlgChangePWD(CDBOper& db, TDataModuleMgr& module, QWidget* parent = nullptr);

    void bsSkinBtnOKClick();

private:
    COperatorStore store_;

    QLineEdit* edtOldPwd = nullptr;
    QLineEdit* edtNewPwd = nullptr;
    QLineEdit* edtConfirmPwd = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnCancel = nullptr;
};
