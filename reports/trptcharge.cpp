#include "trptcharge.h"

#include "reportlayout.h"

using namespace reportlayout;

ReportDocument TRptCharge::Build(const Values& v) {
    ReportDocument document;
    ReportPage head;
    auto& items = head.items;
    items.push_back(BandLabel("QRLblTitle", "收费凭据", 154, 4, kTitlePx, true));
    struct Pair {
        const char* caption;
        const char* captionText;
        int cx, cy;
        const char* value;
        const QString& valueText;
        int vx, vy;
    };
    const Pair pairs[] = {
        {"QRLblPhoneID", "话机编号：", 20, 72, "lblPhoneID", v.phoneId, 120, 72},
        {"QRLblPreCharge", "预存款(元)：", 20, 96, "lblPreCharge", v.preCharge, 120, 97},
        {"QRLblTotalFee", "总话费(元)：", 20, 120, "lblTotalFee", v.totalFee, 120, 121},
        {"QRLblDisctFee", "帐务优惠(元)：", 20, 143, "lblDisctFee", v.disctFee, 120, 144},
        {"QRLblCharge", "应收款(元)：", 20, 167, "lblCharge", v.charge, 120, 168},
        {"QRLblDateTime", "收费日期：", 260, 74, "QRDateTime", v.dateTime, 360, 73},
        {"QRLblCash", "现金(元)：", 260, 98, "lblCash", v.cash, 360, 99},
        {"QRLblServerFee", "手续费(元)：", 260, 120, "lblServerFee", v.serverFee, 360, 121},
        {"QRLblCurDisctFee", "现场优惠(元)：", 260, 144, "lblCurDisctFee", v.curDisctFee, 360, 145},
        {"QRLblReturnFee", "找补(元)：", 260, 165, "lblReturnFee", v.returnFee, 360, 167},
    };
    for (const Pair& pair : pairs) {
        items.push_back(BandLabel(pair.caption, QString::fromUtf8(pair.captionText), pair.cx, pair.cy));
        items.push_back(BandLabel(pair.value, pair.valueText, pair.vx, pair.vy));
    }
    items.push_back(BandLine("QRShape1", 8, 192, 520));
    const std::vector<Heading> headings = {
        {"QRLblCallee", "被叫号码", 20, 207},
        {"QRLblStartTime", "通话开始时间", 148, 208},
        {"QRLblTimelong", "通话时长", 296, 208},
        {"QRLblTicketFee", "话费(元)", 388, 208},
    };
    std::vector<std::vector<QString>> rows;
    rows.reserve(v.rows.size());
    for (const Row& row : v.rows) rows.push_back({row.called, row.startTime, row.timeLong, row.fee});
    AddRows(document, std::move(head), headings, rows);
    return document;
}
