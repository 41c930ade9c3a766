#pragma once

#include "cashier/ui/tdlgchargeparam.h"

// The account discount setting (DT001): the percent of the call fees a customer pays.
class TdlgDiscount : public TdlgChargeParam {
    Q_OBJECT
public:
    TdlgDiscount(CDBOper& db, std::string operRight, QWidget* parent = nullptr);

protected:
    CChargeParams::SaveResult Save(const std::string& text, const std::string& operRight,
                                   QString& shown) override;
};
