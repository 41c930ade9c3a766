#pragma once

#include "admin/cloginauth.h"

#include <QDialog>

class CDBOper;
class TDataModuleMgr;
class QLineEdit;
class QPushButton;

// Another operator takes over the counter. Accepted when the new operator is logged in;
// rejected on cancel or after too many tries (the previous operator stays).
class TFrmHandover : public QDialog {
    Q_OBJECT
public:
    TFrmHandover(CDBOper& db, TDataModuleMgr& module, QWidget* parent = nullptr);

    // Shows the window modally; true when another operator is now logged in.
    static bool Run(CDBOper& db, TDataModuleMgr& module, QWidget* parent);

    void bsSkinBtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CLoginAuth auth_;

    QLineEdit* edtOperID = nullptr;
    QLineEdit* edtPwd = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnCancel = nullptr;
};
