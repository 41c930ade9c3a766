#pragma once

#include "cchargeparams.h"

#include <QDialog>

#include <string>

class CDBOper;
class QLabel;
class QLineEdit;
class QPushButton;

// The account discount setting (DT001): the percent of the call fees a customer pays.
class TdlgDiscount : public QDialog {
    Q_OBJECT
public:
    // operRight: the rights code of the operator logged in; the cashier profile may not save.
    TdlgDiscount(CDBOper& db, std::string operRight, QWidget* parent = nullptr);

    // Saves the value typed; closes when it is stored, else stays open.
    void bsSkinBtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();

    CChargeParams core_;
    std::string operRight_;

    QLabel* bsSkinStdLblDisctRate = nullptr;
    QLineEdit* edtDiscount = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
