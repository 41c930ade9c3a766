#pragma once

#include "tariffset/cratemultiplier.h"

#include <QDialog>

#include <string>

class CDBOper;
class QLabel;
class QLineEdit;
class QPushButton;

// "费率浮动设置": the rate multiplier, a percentage kept for the shop.
class TdlgMultiple : public QDialog {
    Q_OBJECT
public:
    // operRight: the rights code of the operator logged in (the cashier profile changes nothing).
    TdlgMultiple(CDBOper& db, std::string operRight, QWidget* parent = nullptr);

    void bsSkinBtnOKClick();
    void bsSkinBtnExitClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CRateMultiplier core_;

    QLabel* bsSkinStdLblMultiple = nullptr;
    QLineEdit* edtValue = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
