#pragma once

#include "cashier/cticketdisposition.h"

#include <QDialog>

#include <string>
#include <vector>

class CSettlement;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The ticket disposition dialog: one listed ticket of the settlement window gets a new fee, is
// left to the next customer, or is written off. Modal; changes the settlement's list directly.
class TFrmBillDeal : public QDialog {
    Q_OBJECT
public:
    // operId: the operator logged in, under whom a write-off is logged.
    TFrmBillDeal(CDBOper& db, CSettlement& settlement, std::size_t index, std::string operId,
                 QWidget* parent = nullptr);

    // The handlers, named as the form binds them.
    void cbDealTypeCloseUp();
    void bsSkinBtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateForm();

    CTicketDisposition disposition_;
    CSettlement& settlement_;
    std::size_t index_;
    std::string operId_;
    std::vector<CTicketDisposition::DealType> types_;
    CTicketDisposition::Type type_ = CTicketDisposition::Type::kNone;

    QLabel* bsSkinStdLblDealType = nullptr;
    QComboBox* cbDealType = nullptr;
    QLabel* bsSkinStdLblCharge = nullptr;
    QLineEdit* edtCharge = nullptr;
    QPushButton* bsSkinBtnOK = nullptr;
    QPushButton* bsSkinBtnExit = nullptr;
};
