#pragma once

#include "cchargeparams.h"

#include <QDialog>

#include <string>

class CDBOper;
class QLabel;
class QLineEdit;
class QPushButton;

// The service fee setting (SF001): charged once per settlement, typed in yuan.
class TdlgServiceFee : public QDialog {
    Q_OBJECT
public:
    // operRight: the rights code of the operator logged in; the cashier profile may not save.
    TdlgServiceFee(CDBOper& db, std::string operRight, QWidget* parent = nullptr);

    // Saves the value typed; closes when it is stored, else stays open.
    void bsSkinBtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();

    CChargeParams core_;
    std::string operRight_;

    QLabel* bsSkinStdLblServerFee = nullptr;
    QLineEdit* edtServiceCharge = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
