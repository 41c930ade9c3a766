/*
 * The discount dialog uses key mode 0, so only digits can be typed. The constructor loads the
 * stored percent, shows the core's messages, and fills the field only when the load returns zero
 * or more. Save hands the text to SaveDiscount and reports back the percent as stored.
 */
#include "cashier/ui/tdlgdiscount.h"

#include "cashier/ui/showmessages.h"

TdlgDiscount::TdlgDiscount(CDBOper& db, std::string operRight, QWidget* parent)
    : TdlgChargeParam(db, std::move(operRight),
                      {"dlgDiscount", "优惠设置", "bsSkinStdLblDisctRate", "优惠折扣(%)", "edtDiscount", 0},
                      parent) {
    // Starts at the default, so the field still shows a value when no row is stored (100 in the
    // tests).
    int percent = CChargeParams::kDefaultDiscount;
    const int loaded = core_.LoadDiscount(percent);
    ShowMessages(core_.TakeMessages());
    if (loaded >= 0) ShowValue(QString::number(percent));
}

CChargeParams::SaveResult TdlgDiscount::Save(const std::string& text, const std::string& operRight,
                                             QString& shown) {
    int saved = 0;
    const CChargeParams::SaveResult result = core_.SaveDiscount(text, operRight, &saved);
    shown = QString::number(saved);
    return result;
}
