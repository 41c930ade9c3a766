#pragma once

#include "admin/cloginauth.h"

#include <QDialog>

class CDBOper;
class TDataModuleMgr;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The login window, shown once at program start. Accepted when an operator is logged in
// (the data module's operator fields are set); rejected on cancel or after too many tries.
class TFrmLogin : public QDialog {
    Q_OBJECT
public:
    TFrmLogin(CDBOper& db, TDataModuleMgr& module, QWidget* parent = nullptr);

    void bsSkinBtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Login();

    CLoginAuth auth_;

    QLineEdit* edtOperID = nullptr;
    QLineEdit* edtPwd = nullptr;
    QCheckBox* chkSavePwd = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnCancel = nullptr;
};
