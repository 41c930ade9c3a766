#include "cqrpfile.h"
#include "creportpainter.h"
#include "testsupport.h"
#include "trptcharge.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage Render(const QPicture& page, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, page);
    painter.end();
    return image;
}

CQrpFile::Content TwoPageReceipt() {
    TRptCharge::Values v{"4",     "50.00", "19.20", "1.92",  "17.78", "2024-05-01 10:00:00",
                         "20.00", "0.50",  "",      "53.22", {}};
    for (int n = 0; n < 45; ++n)
        v.rows.push_back({QString("0755%1").arg(n), "2024-05-01 09:00:00", "00:01:00", "0.3"});
    const ReportDocument document = TRptCharge::Build(v);
    return {document.pageSize, CReportPainter::Record(document)};
}

TEST(ReportFile, ReadsBackPagesThatPaintTheSame) {
    const CQrpFile::Content written = TwoPageReceipt();
    ASSERT_EQ(written.pages.size(), 2u);
    testsupport::TempDir dir;
    const QString file = QString::fromStdString(dir / "receipt.QRP");
    QString error;
    ASSERT_TRUE(CQrpFile::Write(file, written, &error)) << error.toStdString();
    CQrpFile::Content read;
    ASSERT_TRUE(CQrpFile::Read(file, read, &error)) << error.toStdString();
    EXPECT_EQ(read.pageSize, written.pageSize);
    ASSERT_EQ(read.pages.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        const QImage before = Render(written.pages[n], written.pageSize);
        EXPECT_EQ(Render(read.pages[n], read.pageSize), before) << "page " << n + 1;
        // Not a blank page that would equal any other.
        EXPECT_NE(before, Render(QPicture(), written.pageSize));
    }
}

TEST(ReportFile, EveryTruncationAndForeignBytesAreRefused) {
    const QByteArray whole = CQrpFile::Encode(TwoPageReceipt());
    CQrpFile::Content content;
    QString error;
    ASSERT_TRUE(CQrpFile::Decode(whole, content, &error));
    for (qsizetype size = 0; size < whole.size(); ++size) {
        error.clear();
        ASSERT_FALSE(CQrpFile::Decode(whole.left(size), content, &error)) << "cut to " << size;
        ASSERT_FALSE(error.isEmpty());
    }
    QByteArray longer = whole + 'x';
    EXPECT_FALSE(CQrpFile::Decode(longer, content, &error));
    QByteArray flipped = whole;
    flipped[static_cast<qsizetype>(CQrpFile::kHeaderSize) + 40] ^= 0x20;  // inside the first picture
    EXPECT_FALSE(CQrpFile::Decode(flipped, content, &error));
    EXPECT_FALSE(CQrpFile::Decode("%PDF-1.4\n", content, &error));
    EXPECT_EQ(error, "不是报表文件");
}

TEST(ReportFile, AFolderOrAMissingFileIsAnErrorAndSoIsAWriteIntoNoFolder) {
    testsupport::TempDir dir;
    CQrpFile::Content content;
    QString error;
    EXPECT_FALSE(CQrpFile::Read(QString::fromStdString(dir.Path()), content, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CQrpFile::Read(QString::fromStdString(dir / "none.QRP"), content, &error));
    EXPECT_FALSE(
        CQrpFile::Write(QString::fromStdString(dir / "no/such/folder.QRP"), TwoPageReceipt(), &error));
}

}  // namespace
