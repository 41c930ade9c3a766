#include "reports/creceiptarchive.h"
#include "reports/creportpainter.h"
#include "reports/tests/recordingdevice.h"
#include "reports/trptcharge.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TRptCharge::Values Receipt(int tickets, const QString& called = {}) {
    TRptCharge::Values v{"12",     "100.00", "19.20", "1.92",   "17.78", "2026-05-01 10:00:00",
                         "200.00", "0.50",   "1.00",  "183.72", {}};
    for (int n = 1; n <= tickets; ++n) {
        v.rows.push_back({called.isEmpty() ? QString("0208765%1").arg(n, 4, 10, QChar('0')) : called,
                          QString("2026-05-01 09:%1:00").arg(n % 60, 2, 10, QChar('0')), "0:03:37",
                          QString("%1.4").arg(n)});
    }
    return v;
}

// The page as the printer's head would mark it, twice the report's resolution.
QImage Render(const ReportDocument& document) {
    QImage image(document.pageSize * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CReportPainter::PaintScaled(painter, image, CReportPainter::Record(document)[0], document.pageSize);
    painter.end();
    return image;
}

// The inked columns' and rows' extent: left, right, and the last inked row.
struct Ink {
    int left = -1, right = -1, bottom = -1;
};
Ink InkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(line[x]) > 160) continue;
            if (ink.left < 0 || x < ink.left) ink.left = x;
            ink.right = std::max(ink.right, x);
            ink.bottom = y;
        }
    }
    return ink;
}

std::vector<QString> Texts(const ReportDocument& document) {
    RecordingDevice device(document.pageSize.width(), document.pageSize.height());
    QPainter painter(&device);
    painter.drawPicture(0, 0, CReportPainter::Record(document)[0]);
    painter.end();
    std::vector<QString> texts;
    for (const auto& text : device.texts) texts.push_back(text.text);
    return texts;
}

// Both rolls, with short texts and with a called number longer than any line: everything is
// printed within the width the printer prints on, and the paper ends just below the last line
// (no A4 sheet, no blank paper), so a longer list only makes the receipt longer.
TEST(RollReceipt, FitsTheRollAndEndsWithItsLastLine) {
    const QString longNumber = "008613912345678901234567890123456789";
    for (const char* folder : {"R58", "R80"}) {
        const ReceiptRoll roll = *ReceiptRoll::ForFolder(folder);
        const int paper = ReceiptRoll::Px(roll.paperMm);
        const int margin = (paper - ReceiptRoll::Px(roll.printMm)) / 2;
        for (const TRptCharge::Values& values : {Receipt(2), Receipt(3, longNumber)}) {
            const ReportDocument document = TRptCharge::BuildRoll(values, roll);
            ASSERT_EQ(document.pages.size(), 1u) << folder;
            EXPECT_EQ(document.pageSize.width(), paper) << folder;
            const Ink ink = InkOf(Render(document));
            ASSERT_GE(ink.bottom, 0) << folder;
            // Two image pixels to the report pixel; one pixel of anti-aliasing allowed.
            EXPECT_GE(ink.left, 2 * margin - 1) << folder;
            EXPECT_LE(ink.right, 2 * (paper - margin) + 1) << folder;
            // Below the last line: half a line and the foot, some 6 mm at most.
            EXPECT_LE(2 * document.pageSize.height() - ink.bottom, 2 * 24) << folder;
            // Every called number is printed whole, the long one over several lines.
            QString printed;
            for (const QString& text : Texts(document)) printed += text;
            for (const TRptCharge::Row& row : values.rows)
                EXPECT_TRUE(printed.contains(row.called)) << folder;
            EXPECT_EQ(printed.count(longNumber), values.rows[0].called == longNumber ? 3 : 0) << folder;
        }
        const int two = TRptCharge::BuildRoll(Receipt(2), roll).pageSize.height();
        const int twelve = TRptCharge::BuildRoll(Receipt(12), roll).pageSize.height();
        EXPECT_GT(twelve, two) << folder;
        EXPECT_LT(two, ReportDocument::kA4Height / 2) << folder;
    }
}

TEST(RollReceipt, ShowsEveryFigureAndTicket) {
    const ReportDocument document = TRptCharge::BuildRoll(Receipt(2), *ReceiptRoll::ForFolder("R58"));
    const std::vector<QString> texts = Texts(document);
    for (const char* expected :
         {"收费凭据", "话机编号：", "12", "应收款(元)：", "17.78", "现金(元)：", "200.00", "找补(元)：",
          "183.72", "02087650001", "02087650002", "2026-05-01 09:02:00", "0:03:37", "2.4"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromUtf8(expected)), texts.end())
            << expected;
    }
    EXPECT_FALSE(ReceiptRoll::ForFolder("A4"));
}

// A kept receipt is a PDF of the roll's size in the day's folder, with its texts beside it to
// print it again; two in one second are both kept.
TEST(ReceiptArchive, KeepsAPdfPerReceiptByDay) {
    testsupport::TempDir dir;
    const CReceiptArchive archive(QString::fromStdString(dir / "receipts"));
    const TRptCharge::Values values = Receipt(3);
    const ReportDocument document = TRptCharge::BuildRoll(values, *ReceiptRoll::ForFolder("R58"));
    const QDateTime when(QDate(2026, 5, 1), QTime(10, 0, 1));
    QString error;
    const auto first = archive.Keep(values, document, when, &error);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_EQ(first->pdf, QString::fromStdString(dir / "receipts/20260501/100001-12.pdf"));
    QFile pdf(first->pdf);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QString content = QString::fromLatin1(pdf.readAll());
    EXPECT_TRUE(content.startsWith("%PDF"));
    EXPECT_EQ(content.count(QRegularExpression("/Type\\s*/Page[^s]")), 1);
    // 58 mm is 164.4 points across.
    const QRegularExpressionMatch box =
        QRegularExpression("/MediaBox\\s*\\[\\s*0 0 ([0-9.]+) ([0-9.]+)").match(content);
    ASSERT_TRUE(box.hasMatch());
    EXPECT_NEAR(box.captured(1).toDouble(), 58 * 72 / 25.4, 1.0);
    EXPECT_NEAR(box.captured(2).toDouble(), document.pageSize.height() * 72.0 / 96, 1.0);

    const auto second = archive.Keep(values, document, when, &error);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pdf, QString::fromStdString(dir / "receipts/20260501/100001-12-2.pdf"));
    TRptCharge::Values other = values;
    other.phoneId = "3";
    ASSERT_TRUE(archive.Keep(other, document, when.addDays(1), &error));

    EXPECT_EQ(archive.List(QDate(2026, 5, 1), QDate(2026, 5, 2)).size(), 3u);
    EXPECT_EQ(archive.List(QDate(2026, 5, 1), QDate(2026, 5, 2), "12").size(), 2u);
    EXPECT_EQ(archive.List(QDate(2026, 5, 2), QDate(2026, 5, 2), "12").size(), 0u);
    const auto loaded = CReceiptArchive::Load(first->data);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->charge, values.charge);
    EXPECT_EQ(loaded->returnFee, values.returnFee);
    ASSERT_EQ(loaded->rows.size(), 3u);
    EXPECT_EQ(loaded->rows[2].called, values.rows[2].called);
    EXPECT_EQ(loaded->rows[2].fee, values.rows[2].fee);

    // A folder that cannot be made keeps nothing and says why.
    QFile blocker(QString::fromStdString(dir / "file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(
        CReceiptArchive(QString::fromStdString(dir / "file/receipts")).Keep(values, document, when, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
