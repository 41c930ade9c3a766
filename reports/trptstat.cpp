/*
 * Lays out the income report: a head page with the period, operator and sum as the dialog shows
 * them, then a four-column table of pay records handed to AddRows.
 */
#include "reports/trptstat.h"

#include "reports/reportlayout.h"

using namespace reportlayout;

ReportDocument TRptStat::Build(const Values& v) {
    ReportDocument document;
    ReportPage head;
    auto& items = head.items;
    items.push_back(BandLabel("QRLblTitle", "收入统计", 300, 4, kTitlePx, true));
    items.push_back(BandLabel("QRLblStartTime", "统计开始时间：", 20, 72));
    items.push_back(BandLabel("lblStartTime", v.startTime, 130, 72));
    items.push_back(BandLabel("QRLblUserID", "操作员：", 400, 72));
    items.push_back(BandLabel("lblUserID", v.userId, 490, 72));
    items.push_back(BandLabel("QRLblEndTime", "统计结束时间：", 20, 96));
    items.push_back(BandLabel("lblEndTime", v.endTime, 130, 96));
    items.push_back(BandLabel("QRLblCharge", "应收款(元)：", 400, 96));
    items.push_back(BandLabel("lblCharge", v.charge, 490, 96));
    items.push_back(BandLine("QRShape1", 8, 124, 700));
    // The headings sit at y 136, just below the rule at 124.
    const std::vector<Heading> headings = {
        {"QRLblCsn", "收入编号", 20, 136},
        {"QRLblPhoneID", "话机编号", 240, 136},
        {"QRLblMoney", "收入金额(元)", 340, 136},
        {"QRLblOperTime", "收入时间", 480, 136},
    };
    std::vector<std::vector<QString>> rows;
    rows.reserve(v.rows.size());
    // Each row's cells follow the headings' order (number, phone, money, time), and the texts are
    // used as given.
    for (const Row& row : v.rows) rows.push_back({row.csn, row.phoneId, row.money, row.operTime});
    AddRows(document, std::move(head), headings, rows);
    return document;
}
