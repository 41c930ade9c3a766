#pragma once

#include "cashier/ui/tdlgchargeparam.h"

// The service fee setting (SF001): charged once per settlement, typed in yuan.
class TdlgServiceFee : public TdlgChargeParam {
    Q_OBJECT
public:
    TdlgServiceFee(CDBOper& db, std::string operRight, QWidget* parent = nullptr);

protected:
    CChargeParams::SaveResult Save(const std::string& text, const std::string& operRight,
                                   QString& shown) override;
};
