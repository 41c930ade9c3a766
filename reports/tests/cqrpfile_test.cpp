#include "reports/cpicturewalker.h"
#include "reports/cqrpfile.h"
#include "reports/creportpainter.h"
#include "reports/trptcharge.h"
#include "testsupport/testsupport.h"

#include <QBrush>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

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

// ---- Pages whose records claim more than they hold ------------------------------------------

using Fault = CPictureWalker::Fault;

// Fields written out one by one, in either byte order: the report file's header is
// little-endian, a page's picture stream big-endian as QDataStream writes it.
class Fields {
public:
    explicit Fields(bool bigEndian) : big_(bigEndian) {}
    Fields& U8(quint8 v) {
        bytes_.append(static_cast<char>(v));
        return *this;
    }
    Fields& U16(quint16 v) {
        return big_ ? U8(static_cast<quint8>(v >> 8)).U8(static_cast<quint8>(v))
                    : U8(static_cast<quint8>(v)).U8(static_cast<quint8>(v >> 8));
    }
    Fields& U32(quint32 v) {
        return big_ ? U16(static_cast<quint16>(v >> 16)).U16(static_cast<quint16>(v))
                    : U16(static_cast<quint16>(v)).U16(static_cast<quint16>(v >> 16));
    }
    Fields& Double(double v) {
        const auto bits = std::bit_cast<quint64>(v);
        return U32(static_cast<quint32>(bits >> 32)).U32(static_cast<quint32>(bits));
    }
    Fields& Raw(const QByteArray& bytes) {
        bytes_ += bytes;
        return *this;
    }
    Fields& Point(double x, double y) { return Double(x).Double(y); }
    Fields& Rect(double x, double y, double w, double h) { return Point(x, y).Point(w, h); }
    // QString: length in bytes, then UTF-16 code units.
    Fields& String(const QString& text) {
        U32(static_cast<quint32>(text.size() * 2));
        for (const QChar c : text) U16(c.unicode());
        return *this;
    }
    // QColor: spec 1 (RGB), then alpha, red, green, blue and padding as 16-bit values.
    Fields& Color(quint8 red, quint8 green, quint8 blue) {
        return U8(1).U16(0xFFFF).U16(red * 257).U16(green * 257).U16(blue * 257).U16(0);
    }
    // QTransform: nine doubles, m11 to m33, here the identity.
    Fields& Identity() {
        for (int n = 0; n < 9; ++n) Double(n % 4 == 0 ? 1 : 0);
        return *this;
    }
    const QByteArray& Bytes() const { return bytes_; }

private:
    bool big_;
    QByteArray bytes_;
};

Fields Be() {
    return Fields(true);
}

// QPicture checks its checksum (offset 4) over the bytes from offset 6; a page mended this way
// can be refused by the walker only.
QByteArray MendChecksum(QByteArray page) {
    if (page.size() < 6) return page;
    const quint16 sum = qChecksum(QByteArrayView(page.constData() + 6, page.size() - 6));
    page[4] = static_cast<char>(sum >> 8);
    page[5] = static_cast<char>(sum & 0xFF);
    return page;
}

// One record: command, a length byte (or 255 and a 32-bit length), the parameters.
QByteArray Record(quint8 command, const QByteArray& parameters) {
    Fields head = Be().U8(command);
    if (parameters.size() < 255) {
        head.U8(static_cast<quint8>(parameters.size()));
    } else {
        head.U8(255).U32(static_cast<quint32>(parameters.size()));
    }
    return head.Bytes() + parameters;
}

// A page of the records and the end record; its header counts the records given and the end
// unless told another count.
QByteArray Page(const std::vector<QByteArray>& records, std::optional<quint32> count = {},
                quint16 version = 20) {
    Fields page = Be();
    page.Raw("QPIC")   // 0: tag
        .U16(0)        // 4: checksum, mended below
        .U16(version)  // 6: stream version (20: Qt 6.0 to 6.4)
        .U16(0)        // 8: minor version
        .U8(30)        // 10: begin record
        .U8(4)         // 11: its length byte
        .U32(0)
        .U32(0)
        .U32(200)
        .U32(200)                                                        // 12: bounding rectangle
        .U32(count.value_or(static_cast<quint32>(records.size() + 1)));  // 28: records
    for (const QByteArray& record : records) page.Raw(record);
    page.U8(31).U8(0);  // the end record
    return MendChecksum(page.Bytes());
}

// A report file of 200 by 200 report pixels holding the pages.
QByteArray File(const std::vector<QByteArray>& pages) {
    Fields file(false);
    file.Raw("K4200QRP")                           // 0: magic
        .U16(1)                                    // 8: version
        .U16(0)                                    // 10: reserved
        .U32(200)                                  // 12: page width
        .U32(200)                                  // 16: page height
        .U32(static_cast<quint32>(pages.size()));  // 20: page count
    for (const QByteArray& page : pages) file.U32(static_cast<quint32>(page.size())).Raw(page);  // 24: pages
    return file.Bytes();
}

std::span<const std::uint8_t> Span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// Whether QPicture's player reads the page to its end record without a format error.
bool Plays(const QByteArray& page) {
    QPicture picture;
    picture.setData(page.constData(), static_cast<uint>(page.size()));
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    return picture.play(&painter);
}

TEST(ReportFile, APageWhosePolygonClaimsFourBillionPointsIsRefusedBeforeItIsPlayed) {
    // The page: QPicture's header in order, one polygon that claims 4294967295 points and
    // carries three. Played, it has QPicture reserve memory for all of them.
    const QByteArray page = MendChecksum(Be().Raw("QPIC")      // 0: tag
                                             .U16(0)           // 4: checksum, mended
                                             .U16(20)          // 6: stream version
                                             .U16(0)           // 8: minor version
                                             .U8(30)           // 10: begin record
                                             .U8(4)            // 11: its length byte
                                             .U32(0)           // 12: bounding rectangle: left,
                                             .U32(0)           // 16: top,
                                             .U32(10)          // 20: width,
                                             .U32(10)          // 24: height
                                             .U32(2)           // 28: two records
                                             .U8(13)           // 32: draw polygon
                                             .U8(53)           // 33: 53 bytes of parameters
                                             .U32(0xFFFFFFFF)  // 34: point count
                                             .Point(1, 1)      // 38: first point,
                                             .Point(5, 1)      // 54: second,
                                             .Point(3, 4)      // 70: third
                                             .U8(1)            // 86: winding fill
                                             .U8(31)           // 87: end record
                                             .U8(0)            // 88: no parameters
                                             .Bytes());
    const QByteArray file = Fields(false)
                                .Raw("K4200QRP")  // 0: magic
                                .U16(1)           // 8: version
                                .U16(0)           // 10: reserved
                                .U32(100)         // 12: page width
                                .U32(100)         // 16: page height
                                .U32(1)           // 20: one page
                                .U32(89)          // 24: its length
                                .Raw(page)        // 28: the page
                                .Bytes();
    ASSERT_EQ(file.size(), 117);
    QByteArray copy = page;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPicture picture;
    ASSERT_TRUE(picture.load(&buffer)) << "QPicture takes the page as it is";

    EXPECT_EQ(CPictureWalker::Check(Span(page)), Fault::CountPastRecord);
    CQrpFile::Content content;
    QString error;
    EXPECT_FALSE(CQrpFile::Decode(file, content, &error));
    EXPECT_EQ(error, "报表文件已损坏");
    EXPECT_TRUE(content.pages.empty());
}

// ---- Parameters of the records, by hand --------------------------------------------------------

// QPolygonF: count, then the points (of which there are points).
QByteArray Polygon(quint32 count, int points) {
    Fields f = Be().U32(count);
    for (int n = 0; n < points; ++n) f.Point(10 + n * 20, 10 + (n % 2) * 30);
    return f.Bytes();
}

// QPainterPath: count, the elements (type, point), start of the current subpath, fill rule.
QByteArray Path(quint32 count, int elements, quint32 lineType = 1) {
    Fields f = Be().U32(count);
    for (int n = 0; n < elements; ++n) f.U32(n == 0 ? 0 : lineType).Point(20 + n * 30, 20 + (n % 2) * 40);
    return f.U32(0).U32(1).Bytes();
}

// QFont: family, style name (null), point size, pixel size, style hint, strategy, weight,
// bits, stretch, more bits, letter and word spacing, hinting, capitalisation, then the
// families (count, names).
QByteArray Font(quint32 families = 1) {
    return Be()
        .String("Sans")
        .U32(0xFFFFFFFF)
        .Double(12)
        .U32(0xFFFFFFFF)
        .U8(5)
        .U16(1)
        .U16(400)
        .U8(0)
        .U16(100)
        .U8(0)
        .U32(0)
        .U32(0)
        .U8(0)
        .U8(0)
        .U32(families)
        .String("Sans")
        .Bytes();
}

// Draw text item: position, the text, its font, render flags, font scale, justification width.
QByteArray TextItem(const QByteArray& text) {
    return Be().Point(10, 40).Raw(text).Raw(Font()).U32(0).Double(1).Double(0).Bytes();
}

// QPen: style, cosmetic, width, brush (solid black, identity transform), miter limit, dash
// pattern (count, dashes), dash offset, default width.
QByteArray Pen(quint32 dashCount, int dashes) {
    Fields f = Be().U16(0x0006).U8(0).Double(2).U8(1).Color(0, 0, 0).Identity().Double(2).U32(dashCount);
    for (int n = 0; n < dashes; ++n) f.Double(2 + n);
    return f.Double(0).U8(0).Bytes();
}

// QBrush with a linear gradient: style, colour, type, spread, coordinate mode, interpolation,
// stops (count, each position and colour), start and final stop, transform (identity but for
// its first value).
QByteArray GradientBrush(quint32 stopCount, double m11 = 1) {
    Fields f = Be();
    f
        .U8(Qt::LinearGradientPattern)
        .Color(0, 0, 0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(stopCount)
        .Double(0)
        .Color(255, 0, 0)
        .Double(1)
        .Color(0, 0, 255)
        .Point(0, 0)
        .Point(200, 200)
        .Double(m11);
    for (int n = 1; n < 9; ++n) f.Double(n % 4 == 0 ? 1 : 0);
    return f.Bytes();
}

// QRegion as a byte array (length, id, count, rectangles as four qint32), then the clip operation.
QByteArray ClipRegion(quint32 length, quint32 id, quint32 count) {
    return Be().U32(length).U32(id).U32(count).U32(10).U32(10).U32(150).U32(150).U8(1).Bytes();
}

QByteArray Png() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 0));
    image.setPixelColor(2, 1, Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return png;
}

// Draw image: target, marker 1 and the PNG, source, conversion flags.
QByteArray DrawImage(const QByteArray& png) {
    return Be().Rect(20, 20, 60, 40).U32(1).Raw(png).Rect(0, 0, 6, 4).U32(0).Bytes();
}

QByteArray WithU32(QByteArray bytes, qsizetype at, quint32 value) {
    bytes.replace(at, 4, Be().U32(value).Bytes());
    return bytes;
}

struct PageCase {
    const char* what;
    QByteArray page;
    Fault fault;
};

std::vector<PageCase> PageCases() {
    const QByteArray png = Png();
    const qsizetype idat = png.indexOf("IDAT");
    QByteArray damagedPng = png;
    damagedPng[idat + 6] = static_cast<char>(damagedPng[idat + 6] ^ 0x55);
    const QByteArray polygon = Record(13, Polygon(3, 3) + Be().U8(1).Bytes());
    const QByteArray line = Be().Point(0, 0).Point(10, 10).Bytes();
    return {
        {"a polygon, a polyline", Page({polygon, Record(12, Polygon(4, 4))}), Fault::None},
        {"a path, an empty path", Page({Record(25, Path(3, 3)), Record(25, Be().U32(0).Bytes())}),
         Fault::None},
        {"a font and a text",
         Page({Record(45, Font()), Record(21, TextItem(Be().String("收费 53.22").Bytes()))}), Fault::None},
        {"a dashed pen", Page({Record(46, Pen(2, 2)), Record(12, Polygon(2, 2))}), Fault::None},
        {"a gradient brush", Page({Record(47, GradientBrush(2)), polygon}), Fault::None},
        {"a clip region", Page({Record(61, ClipRegion(24, 10, 1)), polygon}), Fault::None},
        {"an image", Page({Record(18, DrawImage(png))}), Fault::None},
        {"no drawing", Page({}), Fault::None},

        {"a polygon of four billion points", Page({Record(13, Polygon(0xFFFFFFFF, 3) + Be().U8(1).Bytes())}),
         Fault::CountPastRecord},
        {"a polyline of a point more than it has", Page({Record(12, Polygon(4, 3))}), Fault::CountPastRecord},
        {"a polyline with a byte after its points", Page({Record(12, Polygon(3, 3) + '\0')}),
         Fault::BadParameters},
        {"a path of more elements than bytes", Page({Record(25, Path(0x7FFFFFFF, 3))}),
         Fault::CountPastRecord},
        {"a path of a negative count", Page({Record(25, Path(0xFFFFFFFE, 3))}), Fault::BadParameters},
        {"a path element of no type", Page({Record(25, Path(3, 3, 9))}), Fault::BadParameters},
        {"a path curve without its data elements", Page({Record(25, Path(3, 3, 2))}), Fault::BadParameters},
        {"a path point that is no number",
         Page({Record(25, Be().U32(2).U32(0).Point(0, 0).U32(1).Point(qQNaN(), 5).U32(0).U32(1).Bytes())}),
         Fault::BadParameters},
        {"a text longer than its record", Page({Record(21, TextItem(Be().U32(4000).U16('x').Bytes()))}),
         Fault::CountPastRecord},
        {"a text of an odd byte length", Page({Record(21, TextItem(Be().U32(3).U8('x').U16('y').Bytes()))}),
         Fault::BadParameters},
        {"a font of more families than bytes", Page({Record(45, Font(0x40000000))}), Fault::CountPastRecord},
        {"a pen of more dashes than bytes", Page({Record(46, Pen(0x20000000, 2))}), Fault::CountPastRecord},
        {"a gradient of more stops than bytes", Page({Record(47, GradientBrush(0xFFFFFFFF))}),
         Fault::CountPastRecord},
        // The rasteriser reads out of bounds for brush transforms like these.
        {"a brush transform far beyond any page", Page({Record(47, GradientBrush(2, 1e300)), polygon}),
         Fault::BadParameters},
        {"a brush transform that is no number", Page({Record(47, GradientBrush(2, std::nan(""))), polygon}),
         Fault::BadParameters},
        {"a clip region longer than its record", Page({Record(61, ClipRegion(0x10000000, 10, 1))}),
         Fault::CountPastRecord},
        {"a clip region of more rectangles than bytes", Page({Record(61, ClipRegion(24, 10, 0x10000000))}),
         Fault::CountPastRecord},
        {"a clip region in another form", Page({Record(61, ClipRegion(24, 6, 1))}), Fault::BadParameters},
        {"an image chunk longer than its record",
         Page({Record(18, DrawImage(WithU32(png, idat - 4, 0x00FFFFFF)))}), Fault::CountPastRecord},
        {"an image of more pixels than its data unpacks to",
         Page({Record(18, DrawImage(WithU32(WithU32(png, 16, 0x7FFFFFFF), 20, 0x7FFFFFFF)))}),
         Fault::CountPastRecord},
        {"an image whose data is damaged", Page({Record(18, DrawImage(damagedPng))}), Fault::BadImage},
        {"a record longer than the page", Page({Be().U8(12).U8(200).Raw(Polygon(1, 1)).Bytes()}),
         Fault::RecordPastEnd},
        {"a long record length past the page", Page({Be().U8(25).U8(255).U32(0x7FFFFFF0).Bytes()}),
         Fault::RecordPastEnd},
        {"a begin record inside the page", Page({Record(30, Be().U32(1).Bytes())}), Fault::UnknownRecord},
        {"a command the recorder never writes", Page({Record(4, line)}), Fault::UnknownRecord},
        {"a record count that is not the page's", Page({polygon}, 7), Fault::RecordCount},
        {"no end record", MendChecksum(Page({polygon}).chopped(2)), Fault::RecordCount},
        {"bytes after the end record", MendChecksum(Page({polygon}) + Record(12, Polygon(1, 1))),
         Fault::RecordCount},
        {"an end record with parameters", Page({Record(31, line)}), Fault::BadParameters},
        {"a stream version the walker does not know", Page({polygon}, {}, 21), Fault::NotAPicture},
        {"a cut header", Page({polygon}).left(20), Fault::NotAPicture},
    };
}

TEST(ReportFile, APageIsRefusedWhereItsRecordsClaimMoreThanItHoldsAndOtherwisePlays) {
    for (const PageCase& c : PageCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CPictureWalker::Check(Span(c.page)), c.fault);
        CQrpFile::Content content;
        QString error;
        const bool read = CQrpFile::Decode(File({c.page}), content, &error);
        if (c.fault == Fault::None) {
            EXPECT_TRUE(read) << error.toStdString();
            // The walker read each record as the player does: the player reads it to its end.
            EXPECT_TRUE(Plays(c.page));
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, "报表文件已损坏");
        }
    }
}

// ---- Pages our own painter records -------------------------------------------------------------

QImage Pattern() {
    QImage image(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) image.setPixelColor(x, y, QColor(x * 30, y * 30, 128, 200));
    }
    return image;
}

// A page with the kinds of record the picture recorder writes: polygons, paths, texts and
// fonts, pens and brushes of every kind, images and pixmaps, clips, transforms and hints.
QPicture EveryKindOfDrawing() {
    QPicture picture;
    picture.setBoundingRect(QRect(0, 0, 200, 200));
    QPainter painter(&picture);
    // With a plain pen and brush, lines, polygons and ellipses are recorded as themselves.
    painter.setPen(QPen(Qt::darkRed, 1));
    painter.setBrush(QColor(90, 160, 90));
    painter.drawPolyline(QPolygonF({{5, 150}, {40, 160}, {20, 190}}));
    painter.drawPolygon(QPolygonF({{50, 150}, {90, 150}, {70, 190}}));
    painter.drawEllipse(QRectF(100, 150, 30, 20));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QColor(250, 240, 200));
    QPen dashed(Qt::darkBlue, 2, Qt::CustomDashLine);
    dashed.setDashPattern({3, 2, 1, 2});
    painter.setPen(dashed);
    painter.drawPolyline(QPolygonF({{5, 5}, {60, 10}, {30, 40}}));
    QLinearGradient linear(70, 5, 120, 45);
    linear.setColorAt(0, Qt::red);
    linear.setColorAt(1, Qt::yellow);
    painter.setBrush(linear);
    painter.drawPolygon(QPolygonF({{70, 5}, {120, 5}, {95, 45}}), Qt::WindingFill);
    QRadialGradient radial(150, 25, 20, 145, 20);
    radial.setColorAt(0, Qt::white);
    radial.setColorAt(1, Qt::darkGreen);
    painter.setBrush(radial);
    painter.drawEllipse(130, 5, 40, 40);
    QConicalGradient conical(25, 80, 30);
    conical.setColorAt(0, Qt::cyan);
    conical.setColorAt(1, Qt::magenta);
    painter.setBrush(conical);
    QPainterPath rounded;
    rounded.addRoundedRect(5, 60, 40, 40, 8, 8);
    painter.drawPath(rounded);
    const QImage pattern = Pattern();
    painter.drawImage(QRectF(60, 60, 16, 16), pattern);
    painter.drawPixmap(QRectF(80, 60, 16, 16), QPixmap::fromImage(pattern), QRectF(0, 0, 8, 8));
    painter.drawTiledPixmap(QRectF(100, 60, 30, 30), QPixmap::fromImage(pattern));
    painter.setBrushOrigin(3, 3);
    painter.setBrush(QBrush(QPixmap::fromImage(pattern)));
    painter.drawRect(140, 60, 30, 30);
    painter.save();
    painter.setClipRect(0, 110, 120, 40);
    painter.translate(5, 0);
    painter.rotate(4);
    painter.setOpacity(0.8);
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 110, 200, 30), Qt::AlignLeft, "收费凭据 Receipt 53.22");
    painter.restore();
    QPainterPath clip;
    clip.addEllipse(110, 110, 80, 80);
    painter.setClipPath(clip);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(100, 100, 100, 100, QColor(0, 128, 255));
    painter.end();
    return picture;
}

QByteArray Bytes(const QPicture& picture) {
    return QByteArray(picture.data(), static_cast<qsizetype>(picture.size()));
}

TEST(ReportFile, APagePaintedWithEveryKindOfDrawingReadsBackAndPaintsTheSame) {
    const CQrpFile::Content written{QSize(200, 200), {EveryKindOfDrawing()}};
    testsupport::TempDir dir;
    const QString file = QString::fromStdString(dir / "drawing.QRP");
    QString error;
    ASSERT_TRUE(CQrpFile::Write(file, written, &error)) << error.toStdString();
    CQrpFile::Content read;
    ASSERT_TRUE(CQrpFile::Read(file, read, &error)) << error.toStdString();
    ASSERT_EQ(read.pages.size(), 1u);
    const QImage before = Render(written.pages[0], written.pageSize);
    EXPECT_EQ(Render(read.pages[0], read.pageSize), before);
    EXPECT_NE(before, Render(QPicture(), written.pageSize));
}

TEST(ReportFile, EveryCutOfAPageIsRefusedThoughItsChecksumIsMended) {
    const QByteArray page = Bytes(EveryKindOfDrawing());
    CQrpFile::Content content;
    QString error;
    ASSERT_TRUE(CQrpFile::Decode(File({page}), content, &error));
    for (qsizetype size = 1; size < page.size(); ++size) {
        ASSERT_FALSE(CQrpFile::Decode(File({MendChecksum(page.left(size))}), content, &error))
            << "cut to " << size;
    }
}

}  // namespace
