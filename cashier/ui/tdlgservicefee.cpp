/*
 * The service fee dialog uses key mode 1, which also admits the decimal point. The constructor
 * loads the fee as Money and shows it through Text2 when the load returns zero or more, so a
 * stored 50 shows as 0.50. Save passes the text to SaveServiceFee and returns the stored fee in
 * the same form.
 */
#include "cashier/ui/tdlgservicefee.h"

#include "cashier/ui/showmessages.h"

TdlgServiceFee::TdlgServiceFee(CDBOper& db, std::string operRight, QWidget* parent)
    : TdlgChargeParam(
          db, std::move(operRight),
          {"dlgServiceFee", "手续费设置", "bsSkinStdLblServerFee", "每次手续费(元)", "edtServiceCharge", 1},
          parent) {
    Money fee;
    const int loaded = core_.LoadServiceFee(fee);
    ShowMessages(core_.TakeMessages());
    if (loaded >= 0) ShowValue(QString::fromStdString(fee.Text2()));
}

CChargeParams::SaveResult TdlgServiceFee::Save(const std::string& text, const std::string& operRight,
                                               QString& shown) {
    Money saved;
    const CChargeParams::SaveResult result = core_.SaveServiceFee(text, operRight, &saved);
    shown = QString::fromStdString(saved.Text2());
    return result;
}
