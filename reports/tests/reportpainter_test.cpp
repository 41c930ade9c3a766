/*
 * Tests the charge and income reports from layout to output. TRptCharge::Build and TRptStat::Build
 * turn generated values into pages of named items, whose rectangles are checked against fixed
 * positions and against paging rules. CReportPainter then plays those pages through a
 * RecordingDevice to find where texts and lines land, onto images of several resolutions to find
 * the inked extent, and into a PDF whose page objects are counted. Receipt, Named, PdfPages and
 * ExpectAllRowsOnPages are the shared helpers that build inputs and read results back.
 */
#include "reports/creportpainter.h"
#include "reports/tests/recordingdevice.h"
#include "reports/trptcharge.h"
#include "reports/trptstat.h"
#include "testsupport/testsupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Ticket n gets the called number 0208765 plus n in four digits (n = 3 gives 02087650003), minute
// n % 60 and fee "n.40", so every row's texts differ.
TRptCharge::Values Receipt(int tickets) {
    TRptCharge::Values v{"4",     "50.00", "19.20", "1.92",  "17.78", "2024-05-01 10:00:00",
                         "20.00", "0.50",  "1.00",  "53.22", {}};
    for (int n = 1; n <= tickets; ++n) {
        v.rows.push_back({QString("0208765%1").arg(n, 4, 10, QChar('0')),
                          QString("2024-05-01 09:%1:00").arg(n % 60, 2, 10, QChar('0')), "00:03:37",
                          QString("%1.40").arg(n)});
    }
    return v;
}

// Items are keyed by name; when a name repeats on a page the last item's rectangle wins.
std::map<QString, QRect> Named(const ReportPage& page) {
    std::map<QString, QRect> named;
    for (const ReportItem& item : page.items) named[item.name] = item.rect;
    return named;
}

// The [^s] skips the "/Type /Pages" tree node, so only page objects are counted; -1 means the file
// could not be opened.
int PdfPages(const QString& file) {
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) return -1;
    return static_cast<int>(
        QString::fromLatin1(pdf.readAll()).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

// Positions on the page: the band sits at 38, 38; list rows at the heading's band position + 40
// across and, for row k, heading top + 60 + 20 k down.
TEST(Receipt, PutsFiguresAndThreeTicketsAtTheFormsPositions) {
    const ReportDocument document = TRptCharge::Build(Receipt(3));
    ASSERT_EQ(document.pages.size(), 1u);
    // Every expected point is the band position plus 38 on both axes: the title built at (154, 4)
    // lands at (192, 42); row3.4 is heading x 388 + 40 = 428 and band top 207 + 60 + 3 × 20 = 327.
    const std::map<QString, QRect> at = Named(document.pages[0]);
    const std::pair<const char*, QPoint> expected[] = {
        {"QRLblTitle", {192, 42}},      {"lblPhoneID", {158, 110}},     {"lblPreCharge", {158, 135}},
        {"lblTotalFee", {158, 159}},    {"lblDisctFee", {158, 182}},    {"lblCharge", {158, 206}},
        {"QRDateTime", {398, 111}},     {"lblCash", {398, 137}},        {"lblServerFee", {398, 159}},
        {"lblCurDisctFee", {398, 183}}, {"lblReturnFee", {398, 205}},   {"QRShape1", {46, 230}},
        {"QRLblCallee", {58, 245}},     {"QRLblStartTime", {186, 246}}, {"QRLblTimelong", {334, 246}},
        {"QRLblTicketFee", {426, 246}}, {"row1.1", {60, 287}},          {"row1.2", {188, 287}},
        {"row1.3", {336, 287}},         {"row1.4", {428, 287}},         {"row2.1", {60, 307}},
        {"row3.4", {428, 327}},
    };
    for (const auto& [name, point] : expected) {
        ASSERT_TRUE(at.count(name)) << name;
        EXPECT_EQ(at.at(name).topLeft(), point) << name;
    }
    // Only three tickets were given, so no fourth row exists.
    EXPECT_FALSE(at.count("row4.1"));

    // Painted, the texts stand where they were laid out (their baseline inside their box).
    RecordingDevice device(document.pageSize.width(), document.pageSize.height());
    QPainter painter(&device);
    CReportPainter::PaintPage(painter, document.pages[0]);
    painter.end();
    std::map<QString, QPointF> painted;
    // Keyed by text, so a text drawn twice keeps its last position.
    for (const RecordingDevice::Text& text : device.texts) painted[text.text] = text.at;
    // Each recorded baseline must lie within half a pixel of the item's left edge and between its
    // top and 30 pixels below it.
    const std::tuple<const char*, int, int> texts[] = {
        {"收费凭据", 192, 42}, {"53.22", 398, 205}, {"02087650002", 60, 307}, {"3.40", 428, 327}};
    for (const auto& [text, x, top] : texts) {
        ASSERT_TRUE(painted.count(text)) << text;
        EXPECT_NEAR(painted[text].x(), x, 0.5) << text;
        EXPECT_GT(painted[text].y(), top) << text;
        EXPECT_LT(painted[text].y(), top + 30) << text;
    }
    // QRShape1 is the only line item; built at (8, 192), it starts at (46, 230).
    ASSERT_EQ(device.lines.size(), 1u);
    EXPECT_EQ(device.lines[0].p1(), QPointF(46, 230));
}

// Every row of a long list is printed once, on a page that repeats the headings, and none
// reaches into the page's foot.
void ExpectAllRowsOnPages(const ReportDocument& document, int rows, const std::vector<QString>& headings,
                          std::size_t pages) {
    // Checks, in order: the page count, that each row's first cell appears exactly once across all
    // pages, that every page carries every heading, and that no row cell's top plus its 20-pixel
    // height passes the bottom margin of 38.
    ASSERT_EQ(document.pages.size(), pages);
    std::multiset<QString> firstCells;
    for (const ReportPage& page : document.pages) {
        std::set<QString> texts;
        for (const ReportItem& item : page.items) {
            texts.insert(item.text);
            if (item.name.startsWith("row")) {
                EXPECT_LE(item.rect.top() + 20, document.pageSize.height() - 38) << item.name.toStdString();
                if (item.name.endsWith(".1")) firstCells.insert(item.name);
            }
        }
        for (const QString& heading : headings) EXPECT_TRUE(texts.count(heading)) << heading.toStdString();
    }
    // A multiset, so a row repeated on two pages counts twice and fails the size check.
    ASSERT_EQ(firstCells.size(), static_cast<std::size_t>(rows));
    for (int r = 1; r <= rows; ++r) EXPECT_EQ(firstCells.count(QString("row%1.1").arg(r)), 1u) << r;
}

TEST(Receipt, SixtyTicketsContinueOnASecondPageWithTheHeadings) {
    const ReportDocument document = TRptCharge::Build(Receipt(60));
    ExpectAllRowsOnPages(document, 60, {"被叫号码", "通话开始时间", "通话时长", "话费(元)"}, 2);
    // The second page starts with the headings at the band's top and the rows below them.
    const std::map<QString, QRect> second = Named(document.pages[1]);
    // On a continued page the headings move to the top margin: x 20 + 38 = 58, y 38.
    EXPECT_EQ(second.at("QRLblCallee").topLeft(), QPoint(58, 38));
    int firstOnSecond = 1;
    // Row numbers continue across pages, so the first row on page two is one past the count of
    // first cells on page one; it sits 42 below the headings' top, as row1 does at 287 under 245.
    for (const ReportItem& item : document.pages[0].items) firstOnSecond += item.name.endsWith(".1") ? 1 : 0;
    EXPECT_EQ(second.at(QString("row%1.1").arg(firstOnSecond)).topLeft(), QPoint(60, 80));

    // The same two pages in a PDF file.
    testsupport::TempDir dir;
    const QString file = QString::fromStdString(dir / "receipt.pdf");
    {
        // The writer is scoped so the PDF is finished and closed before PdfPages reads it.
        QPdfWriter pdf(file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        ASSERT_TRUE(CReportPainter::Print(pdf, CReportPainter::Record(document), document.pageSize));
    }
    EXPECT_EQ(PdfPages(file), 2);
}

// Played back on a device of any resolution, a recorded page covers the same part of the page.
TEST(Receipt, FillsThePageOnDevicesOfAnyResolution) {
    const ReportDocument document = TRptCharge::Build(Receipt(3));
    const std::vector<QPicture> pages = CReportPainter::Record(document);
    // The image is A4 at 96 dpi (794 × 1123) scaled by dpi / 96; at 300 dpi that is 2481 × 3509.
    for (const int dpi : {48, 96, 300}) {
        const double scale = dpi / 96.0;
        QImage image(static_cast<int>(794 * scale), static_cast<int>(1123 * scale), QImage::Format_RGB32);
        // dpi / 0.0254 gives dots per metre, 3780 at 96 dpi, so the image's resolution matches its
        // size.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        QPainter painter(&image);
        CReportPainter::PaintScaled(painter, image, pages[0], document.pageSize);
        painter.end();
        // The separating line is the leftmost mark, the last ticket row the lowest.
        int left = image.width(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Any pixel not pure white counts as ink, anti-aliased grey included.
                if (image.pixel(x, y) == 0xffffffff) continue;
                left = std::min(left, x);
                bottom = std::max(bottom, y);
            }
        }
        // The rule starts at 46 report pixels; at 300 dpi that is 143.75 image pixels, within 2.
        EXPECT_NEAR(left, 46 * scale, 2) << dpi;
        // The last row's top at 327 plus 14 for its text; at 48 dpi that is 170.5 with a tolerance
        // of 5.
        EXPECT_NEAR(bottom, (327 + 14) * scale, 6 * scale + 2) << dpi;
    }
}

TEST(IncomeReport, AHundredRecordsFillSeveralPagesWithNoneLost) {
    // A hundred incomes, numbered ipdb20240501 plus five digits, over phones 1 to 8 (n % 8 + 1).
    TRptStat::Values v{"2024-05-01 00:00:00", "2024-05-02 00:00:00", "ipdb", "1234.00", {}};
    for (int n = 1; n <= 100; ++n) {
        v.rows.push_back({QString("ipdb20240501%1").arg(n, 5, 10, QChar('0')), QString::number(n % 8 + 1),
                          "12.34", "2024-05-01 09:00:00"});
    }
    const ReportDocument document = TRptStat::Build(v);
    // A hundred rows at 20 pixels each need three pages here.
    ExpectAllRowsOnPages(document, 100, {"收入编号", "话机编号", "收入金额(元)", "收入时间"}, 3);
    const std::map<QString, QRect> first = Named(document.pages[0]);
    // The income list starts lower than the receipt's: headings at 174, first row 42 below at 216,
    // rows 20 apart.
    EXPECT_EQ(first.at("QRLblCsn").topLeft(), QPoint(58, 174));
    EXPECT_EQ(first.at("row1.1").topLeft(), QPoint(60, 216));
    EXPECT_EQ(first.at("row1.3").topLeft(), QPoint(380, 216));
    EXPECT_EQ(first.at("row2.1").topLeft(), QPoint(60, 236));
}

}  // namespace
