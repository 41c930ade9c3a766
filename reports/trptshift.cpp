/*
 * Lays out the shift report as one head page of labelled figures, followed by a table of the
 * shift's operations. Build writes the Takings sums two to a line through AddFigures under three
 * section headings and closes the summary with the expected cash. It then hands the head page, the
 * column headings and one row per Entry to AddRows. Section tops are fixed y values, so adding
 * figures to a section means moving every section below it.
 */
#include "reports/trptshift.h"

#include "reports/reportlayout.h"

using namespace reportlayout;

namespace {

// Every yuan figure on the report goes through Money::Text2, so all amounts read alike.
QString Yuan(Money money) {
    return QString::fromStdString(money.Text2());
}

// A caption and its value on one line of the summary.
struct Figure {
    // caption and value are the two labels' object names; captionText is UTF-8 and is converted
    // when its label is made.
    const char* caption;
    const char* captionText;
    const char* value;
    QString valueText;
};

// Two figures a line, left and right.
void AddFigures(std::vector<ReportItem>& items, int top, const std::vector<Figure>& figures) {
    // Even indices go in the left column at x 20 and odd ones at x 380, each value 140 px right of
    // its caption, with each pair 22 px below the last. Example: the fifth figure (n 4) lands at x
    // 20, y top + 44.
    for (std::size_t n = 0; n < figures.size(); ++n) {
        const int left = n % 2 == 0 ? 20 : 380;
        const int y = top + static_cast<int>(n / 2) * 22;
        items.push_back(BandLabel(figures[n].caption, QString::fromUtf8(figures[n].captionText), left, y));
        items.push_back(BandLabel(figures[n].value, figures[n].valueText, left + 140, y));
    }
}

}  // namespace

QString TRptShift::KindText(CShiftQuery::Kind kind) {
    switch (kind) {
        case CShiftQuery::Kind::kSettlement:
            return "收费";
        case CShiftQuery::Kind::kDeposit:
            return "预存款";
        case CShiftQuery::Kind::kPartialRefund:
            return "部分退款";
        case CShiftQuery::Kind::kFullRefund:
            return "全额退款";
        case CShiftQuery::Kind::kWriteOff:
            return "呆死帐";
    }
    // Reached only for a value outside the five listed kinds, which leaves the business cell
    // empty.
    return {};
}

ReportDocument TRptShift::Build(const Values& v) {
    const CShiftQuery::Takings& t = v.takings;
    ReportDocument document;
    ReportPage head;
    auto& items = head.items;
    items.push_back(BandLabel("QRLblTitle", "交班报表", 300, 4, kTitlePx, true));
    items.push_back(BandLabel("QRLblUserID", "操作员：", 20, 52));
    items.push_back(BandLabel("lblUserID", v.userId, 160, 52));
    items.push_back(BandLabel("QRLblStartTime", "上班时间：", 20, 74));
    items.push_back(BandLabel("lblStartTime", v.startTime, 160, 74));
    items.push_back(BandLabel("QRLblEndTime", "统计截止：", 380, 74));
    items.push_back(BandLabel("lblEndTime", v.endTime, 520, 74));
    items.push_back(BandLine("QRShape1", 8, 100, 700));

    items.push_back(BandLabel("QRLblSettle", "收费", 20, 110, kLabelPx, true));
    // Ten figures make five lines from y 132, the last at 220, which clears the deposit heading at
    // 250.
    AddFigures(items, 132,
               {{"QRLblSettleCount", "收费笔数：", "lblSettleCount", QString::number(t.settlements)},
                {"QRLblCallFee", "总话费(元)：", "lblCallFee", Yuan(t.callFees)},
                {"QRLblAccDisct", "帐务优惠(元)：", "lblAccDisct", Yuan(t.accountDiscount)},
                {"QRLblOnSiteDisct", "现场优惠(元)：", "lblOnSiteDisct", Yuan(t.onSiteDiscount)},
                {"QRLblService", "手续费(元)：", "lblService", Yuan(t.serviceFees)},
                {"QRLblDue", "应收款(元)：", "lblDue", Yuan(t.due)},
                {"QRLblPrepaidUsed", "预存款抵扣(元)：", "lblPrepaidUsed", Yuan(t.prepaidUsed)},
                {"QRLblCash", "实收现金(元)：", "lblCash", Yuan(t.cashTaken)},
                {"QRLblChange", "找零(元)：", "lblChange", Yuan(t.changeGiven)},
                {"QRLblOwed", "未付清(元)：", "lblOwed", Yuan(t.owed)}});

    items.push_back(BandLabel("QRLblPre", "预存款", 20, 250, kLabelPx, true));
    // Six figures make three lines from 272, the last at 316, above the write-off heading at 346.
    AddFigures(
        items, 272,
        {{"QRLblDepositCount", "预存笔数：", "lblDepositCount", QString::number(t.deposits)},
         {"QRLblDeposit", "预存金额(元)：", "lblDeposit", Yuan(t.depositSum)},
         {"QRLblPartRefundCount", "部分退款笔数：", "lblPartRefundCount", QString::number(t.partialRefunds)},
         {"QRLblPartRefund", "部分退款(元)：", "lblPartRefund", Yuan(t.partialRefundSum)},
         {"QRLblFullRefundCount", "全额退款笔数：", "lblFullRefundCount", QString::number(t.fullRefunds)},
         {"QRLblFullRefund", "全额退款(元)：", "lblFullRefund", Yuan(t.fullRefundSum)}});

    items.push_back(BandLabel("QRLblWriteOff", "话单处理", 20, 346, kLabelPx, true));
    AddFigures(items, 368,
               {{"QRLblWriteOffCount", "呆死帐话单：", "lblWriteOffCount", QString::number(t.writeOffs)},
                {"QRLblWriteOffSum", "呆死帐金额(元)：", "lblWriteOffSum", Yuan(t.writeOffSum)}});

    items.push_back(BandLine("QRShape2", 8, 398, 700));
    items.push_back(BandLabel("QRLblExpected", "应有现金(元)：", 20, 408, 16, true));
    // The figure comes from Takings::ExpectedCash, while the note beneath it is fixed text, so a
    // change to how the expected cash is summed must be matched in the note by hand.
    items.push_back(BandLabel("lblExpected", Yuan(t.ExpectedCash()), 160, 408, 16, true));
    items.push_back(BandLabel("QRLblExpectedNote",
                              "= 实收现金 − 找零 + 预存金额 − 退款（不含上班时原有的备用金）", 20, 434));
    items.push_back(BandLine("QRShape3", 8, 460, 700));

    const std::vector<Heading> headings = {
        {"QRLblTime", "时间", 20, 470},         {"QRLblKind", "业务", 170, 470},
        {"QRLblPhoneID", "话机编号", 250, 470}, {"QRLblReference", "流水帐号/话单序号", 330, 470},
        {"QRLblAmount", "金额(元)", 530, 470},  {"QRLblCashMove", "现金(元)", 620, 470},
    };
    std::vector<std::vector<QString>> rows;
    rows.reserve(t.entries.size());
    for (const CShiftQuery::Entry& e : t.entries) {
        // A write-off has an amount but moves no cash, so its cash cell is left empty.
        const bool writeOff = e.kind == CShiftQuery::Kind::kWriteOff;
        rows.push_back({QString::fromStdString(e.time), KindText(e.kind), QString::fromStdString(e.phoneId),
                        QString::fromStdString(e.reference), Yuan(e.amount),
                        writeOff ? QString() : Yuan(e.cash)});
    }
    // The head page is moved in, and the headings' x values line up with the six cells of each
    // row, in order.
    AddRows(document, std::move(head), headings, rows);
    return document;
}
