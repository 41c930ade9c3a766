#include "reports/cpicturewalker.h"

#include "frames/bytereader.h"

#include <QBrush>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// Pages are recorded by this Qt's QPicture, in its stream version; a Qt with a newer version
// records layouts the walker does not know, and every page saved with it would be refused.
static_assert(QDataStream::Qt_DefaultCompiledVersion == CPictureWalker::kStreamVersion,
              "this Qt records pictures in a stream version whose layouts the page walker does not know");

namespace {

using Fault = CPictureWalker::Fault;

// The commands of the records QPicture's recorder writes (QPicturePrivate's numbers).
enum Command : std::uint8_t {
    kDrawEllipse = 7,
    kDrawPolyline = 12,
    kDrawPolygon = 13,
    kDrawPixmap = 17,
    kDrawImage = 18,
    kDrawTextItem = 21,
    kDrawTiledPixmap = 24,
    kDrawPath = 25,
    kBegin = 30,
    kEnd = 31,
    kSetBkColor = 40,
    kSetBkMode = 41,
    kSetBrushOrigin = 43,
    kSetFont = 45,
    kSetPen = 46,
    kSetBrush = 47,
    kSetWMatrix = 55,
    kSetClipRegion = 61,
    kSetClipPath = 62,
    kSetRenderHint = 63,
    kSetCompositionMode = 64,
    kSetClipEnabled = 65,
    kSetOpacity = 66,
};

constexpr std::array<std::uint8_t, 4> kMagic = {'Q', 'P', 'I', 'C'};

// Widths of the fixed values as QDataStream writes them; qreal goes as a double.
constexpr std::size_t kInt = 4;
constexpr std::size_t kDouble = 8;
constexpr std::size_t kPoint = 2 * kDouble;
constexpr std::size_t kRect = 4 * kDouble;
constexpr std::size_t kColor = 1 + 5 * 2;  // spec, then alpha, red, green, blue, padding as quint16
// Far beyond any page's scale or offset in points.
constexpr double kLargestTransformValue = 1e6;
constexpr std::uint32_t kNullString = 0xFFFFFFFF;
// QRegion's one block form: an id, a count, then each rectangle as four qint32.
constexpr std::uint32_t kRegionRects = 10;
constexpr std::size_t kRegionRect = 4 * kInt;
// QPainterPath's element types.
constexpr std::uint32_t kMoveTo = 0;
constexpr std::uint32_t kCurveTo = 2;
constexpr std::uint32_t kCurveToData = 3;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kPngHeaderLength = 13;
constexpr std::uint32_t kPngMaxChunk = 0x7FFFFFFF;
// Deflate never unpacks one byte to more than 1032.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

bool IsType(const std::array<std::uint8_t, 4>& type, const char* name) {
    return std::memcmp(type.data(), name, type.size()) == 0;
}

// Samples per pixel of a PNG colour type; 0 for a type PNG does not have.
std::uint64_t PngChannels(std::uint8_t colourType) {
    switch (colourType) {
        case 0:
            return 1;  // grey
        case 2:
            return 3;  // red, green, blue
        case 3:
            return 1;  // palette index
        case 4:
            return 2;  // grey, alpha
        case 6:
            return 4;  // red, green, blue, alpha
        default:
            return 0;
    }
}

// The parameters of one record, read field by field as the player reads them. The first
// fault found is kept; every read after it fails.
class Parameters {
public:
    explicit Parameters(std::span<const std::uint8_t> bytes) : bytes_(bytes), reader_(bytes) {}

    // The fault of the record: the one found, or parameters that leave bytes of it unread.
    Fault Finish() {
        if (fault_ == Fault::None && reader_.Remaining() != 0) fault_ = Fault::BadParameters;
        return fault_;
    }

    bool Fixed(std::size_t width) {
        if (!Good()) return false;
        if (width > reader_.Remaining()) return Fail(Fault::BadParameters);
        reader_.Skip(width);
        return true;
    }

    // QPolygonF: quint32 count, then the points.
    bool Polygon() { return Counted(kPoint); }

    // QString: quint32 length in bytes (all ones: the null string), then UTF-16 code units.
    bool String() {
        const std::uint32_t length = U32();
        if (!Good() || length == kNullString) return Good();
        if (length > reader_.Remaining()) return Fail(Fault::CountPastRecord);
        if (length % 2 != 0) return Fail(Fault::BadParameters);
        return Fixed(length);
    }

    // QStringList: quint32 count, then the strings, each at least its length field.
    bool StringList() {
        const std::uint32_t count = U32();
        if (!Good() || !Fits(count, kInt)) return false;
        for (std::uint32_t n = 0; n < count; ++n) {
            if (!String()) return false;
        }
        return true;
    }

    // QPainterPath: qint32 count (0: the empty path, nothing follows), then each element as
    // qint32 type and a point, then qint32 start of the current subpath and qint32 fill rule.
    // The elements are those of a path: a move first, a curve always with its two data
    // elements, finite points (the player drops the others and breaks that order).
    bool Path() {
        const std::uint32_t count = U32();
        if (!Good() || count == 0) return Good();
        if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
            return Fail(Fault::BadParameters);
        }
        if (!Fits(count, kInt + kPoint)) return false;
        int curveData = 0;  // data elements the last curve still wants
        for (std::uint32_t n = 0; n < count; ++n) {
            const std::uint32_t type = U32();
            const bool finite = std::isfinite(Double()) && std::isfinite(Double());
            const bool inOrder =
                curveData > 0 ? type == kCurveToData : type <= kCurveTo && (n > 0 || type == kMoveTo);
            if (!Good()) return false;
            if (!finite || !inOrder) return Fail(Fault::BadParameters);
            curveData = type == kCurveTo ? 2 : std::max(curveData - 1, 0);
        }
        if (curveData > 0) return Fail(Fault::BadParameters);
        return Fixed(2 * kInt);
    }

    // QRegion: a byte array (quint32 length, all ones or 0: the empty region) holding one block
    // of rectangles: qint32 id, quint32 count, the rectangles, and nothing after them.
    bool Region() {
        const std::uint32_t length = U32();
        if (!Good() || length == 0 || length == kNullString) return Good();
        if (length > reader_.Remaining()) return Fail(Fault::CountPastRecord);
        if (length < 2 * kInt || U32() != kRegionRects) return Fail(Fault::BadParameters);
        const std::uint32_t count = U32();
        const std::size_t room = length - 2 * kInt;
        if (count > room / kRegionRect) return Fail(Fault::CountPastRecord);
        if (count * kRegionRect != room) return Fail(Fault::BadParameters);
        return Fixed(room);
    }

    // QFont: family, style name, double point size, qint32 pixel size, quint8 style hint,
    // quint16 strategy, quint16 weight, quint8 bits, quint16 stretch, quint8 more bits,
    // qint32 letter and word spacing, quint8 hinting, quint8 capitalisation, the families.
    bool Font() {
        return String() && String() && Fixed(kDouble + kInt) && Fixed(1 + 2 + 2 + 1 + 2 + 1) &&
               Fixed(2 * kInt + 1 + 1) && StringList();
    }

    // QPen: quint16 style, bool cosmetic, double width, brush, double miter limit, the dash
    // pattern (quint32 count, doubles), double dash offset, bool default width.
    bool Pen() {
        return Fixed(2 + 1 + kDouble) && Brush() && Fixed(kDouble) && Counted(kDouble) && Fixed(kDouble + 1);
    }

    // QBrush: quint8 style, colour; a texture brush then its image, a gradient brush then its
    // gradient; last the brush's transform.
    bool Brush() {
        const std::uint8_t style = U8();
        if (!Fixed(kColor)) return false;
        if (style == Qt::TexturePattern) {
            if (!Image()) return false;
        } else if (style == Qt::LinearGradientPattern || style == Qt::RadialGradientPattern ||
                   style == Qt::ConicalGradientPattern) {
            if (!Gradient()) return false;
        }
        return Transform();
    }

    // QTransform: nine doubles. A brush's transform feeds the rasteriser's fixed-point
    // arithmetic: values far outside any page (or not numbers at all) make it read out of
    // bounds, so only finite values of a sane size pass.
    bool Transform() {
        for (int n = 0; n < 9; ++n) {
            const double value = Double();
            if (!Good()) return false;
            if (!std::isfinite(value) || std::fabs(value) > kLargestTransformValue) return Fail(Fault::BadParameters);
        }
        return true;
    }

    // QImage (and QPixmap, streamed as its image): qint32 0 for the null image, else a PNG
    // file read up to and with its end chunk.
    bool Image() {
        const std::uint32_t marker = U32();
        if (!Good() || marker == 0) return Good();
        const std::size_t start = reader_.Position();
        std::array<std::uint8_t, kPngSignature.size()> signature{};
        reader_.Bytes(signature);
        if (!reader_.Ok() || signature != kPngSignature) return Fail(Fault::BadImage);
        if (!PngChunks()) return false;
        // The player goes on reading records where the image reader stopped: it must stop at
        // the end of the file's own bytes, with an image.
        const QByteArray png = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes_.data() + start),
                                                       static_cast<qsizetype>(reader_.Position() - start));
        QBuffer device;
        device.setData(png);
        device.open(QIODevice::ReadOnly);
        QImageReader imageReader(&device, "png");
        const QImage image = imageReader.read();
        if (image.isNull() || device.pos() != png.size()) return Fail(Fault::BadImage);
        return true;
    }

private:
    bool Good() const { return fault_ == Fault::None; }

    bool Fail(Fault fault) {
        if (fault_ == Fault::None) fault_ = fault;
        return false;
    }

    std::uint8_t U8() {
        if (!Fixed(1)) return 0;
        return bytes_[reader_.Position() - 1];
    }

    double Double() {
        const std::uint64_t high = U32();
        return std::bit_cast<double>(high << 32 | U32());
    }

    std::uint32_t U32() {
        if (!Good()) return 0;
        if (reader_.Remaining() < kInt) {
            Fail(Fault::BadParameters);
            return 0;
        }
        return reader_.U32(ByteOrder::Network);
    }

    // Whether count values of at least each bytes fit what is left of the record.
    bool Fits(std::uint64_t count, std::size_t each) {
        if (count > reader_.Remaining() / each) return Fail(Fault::CountPastRecord);
        return true;
    }

    // A quint32 count, then that many values of width each.
    bool Counted(std::size_t each) {
        const std::uint32_t count = U32();
        return Good() && Fits(count, each) && Fixed(count * each);
    }

    // qint32 type, spread, coordinate mode and interpolation, the stops (quint32 count, each a
    // double and a colour), then by type: linear two points; radial centre, focal point, radius
    // and focal radius; any other (conical) centre and angle.
    bool Gradient() {
        const std::uint32_t type = U32();
        if (!Fixed(3 * kInt) || !Counted(kDouble + kColor)) return false;
        switch (type) {
            case QGradient::LinearGradient:
                return Fixed(2 * kPoint);
            case QGradient::RadialGradient:
                return Fixed(2 * kPoint + 2 * kDouble);
            default:
                return Fixed(kPoint + kDouble);
        }
    }

    // The chunks after the signature: each quint32 length, 4 bytes type, the data, 4 bytes
    // checksum; the first the header (width, height, bit depth, colour type, three more), the
    // last IEND. The pixels the header claims must fit what the image data can unpack to.
    bool PngChunks() {
        std::uint64_t rowBytes = 0;
        std::uint64_t height = 0;
        std::uint64_t packed = 0;
        bool first = true;
        for (;;) {
            const std::uint32_t length = U32();
            std::array<std::uint8_t, 4> type{};
            if (!Good() || reader_.Remaining() < type.size()) return Fail(Fault::BadImage);
            reader_.Bytes(type);
            if (length > kPngMaxChunk || length > reader_.Remaining() ||
                reader_.Remaining() - length < kInt) {
                return Fail(Fault::CountPastRecord);
            }
            if (first) {
                if (!IsType(type, "IHDR") || length != kPngHeaderLength) return Fail(Fault::BadImage);
                const std::uint64_t width = U32();
                height = U32();
                const std::uint64_t depth = U8();
                const std::uint64_t channels = PngChannels(U8());
                if (!Fixed(3)) return false;
                if (width == 0 || width > kPngMaxChunk || height == 0 || height > kPngMaxChunk ||
                    channels == 0) {
                    return Fail(Fault::BadImage);
                }
                rowBytes = (width * channels * depth + 7) / 8;
                first = false;
            } else {
                if (IsType(type, "IDAT")) packed += length;
                Fixed(length);
            }
            Fixed(kInt);
            if (!Good()) return false;
            if (IsType(type, "IEND")) break;
        }
        // Each row unpacks to a filter byte and its samples.
        if (height > packed * kDeflateMaxRatio / (rowBytes + 1)) return Fail(Fault::CountPastRecord);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    ByteReader reader_;
    Fault fault_ = Fault::None;
};

Fault RecordFault(std::uint8_t command, std::span<const std::uint8_t> bytes) {
    // Every read after a fault fails, so the fields of a record are read one after another and
    // the first fault is what Finish reports.
    Parameters p(bytes);
    switch (command) {
        case kDrawEllipse:
            p.Fixed(kRect);
            break;
        case kDrawPolyline:
            p.Polygon();
            break;
        case kDrawPolygon:
            p.Polygon();
            p.Fixed(1);  // fill rule
            break;
        case kDrawPixmap:
            p.Fixed(kRect);  // target
            p.Image();
            p.Fixed(kRect);  // source
            break;
        case kDrawImage:
            p.Fixed(kRect);  // target
            p.Image();
            p.Fixed(kRect + kInt);  // source, conversion flags
            break;
        case kDrawTextItem:
            p.Fixed(kPoint);  // position
            p.String();
            p.Font();
            p.Fixed(kInt + 2 * kDouble);  // render flags, font scale, justification width
            break;
        case kDrawTiledPixmap:
            p.Fixed(kRect);  // target
            p.Image();
            p.Fixed(kPoint);  // offset
            break;
        case kDrawPath:
            p.Path();
            break;
        case kSetBkColor:
            p.Fixed(kColor);
            break;
        case kSetBkMode:
            p.Fixed(1);
            break;
        case kSetBrushOrigin:
            p.Fixed(kPoint);
            break;
        case kSetFont:
            p.Font();
            break;
        case kSetPen:
            p.Pen();
            break;
        case kSetBrush:
            p.Brush();
            break;
        case kSetWMatrix:
            p.Transform() && p.Fixed(1);
            break;  // matrix, combine
        case kSetClipRegion:
            p.Region();
            p.Fixed(1);  // clip operation
            break;
        case kSetClipPath:
            p.Path();
            p.Fixed(1);  // clip operation
            break;
        case kSetRenderHint:
            p.Fixed(kInt);
            break;
        case kSetCompositionMode:
            p.Fixed(kInt);
            break;
        case kSetClipEnabled:
            p.Fixed(1);
            break;
        case kSetOpacity:
            p.Fixed(kDouble);
            break;
        default:
            return Fault::UnknownRecord;
    }
    return p.Finish();
}

}  // namespace

CPictureWalker::Fault CPictureWalker::Check(std::span<const std::uint8_t> page) {
    ByteReader reader(page);
    std::array<std::uint8_t, kMagic.size()> magic{};
    reader.Bytes(magic);
    reader.U16(ByteOrder::Network);  // checksum
    const std::uint16_t version = reader.U16(ByteOrder::Network);
    reader.U16(ByteOrder::Network);  // minor version
    const std::uint8_t begin = reader.U8();
    reader.U8();      // length byte of the begin record
    reader.Skip(16);  // bounding rectangle
    const std::uint32_t count = reader.U32(ByteOrder::Network);
    if (!reader.Ok() || magic != kMagic || version != kStreamVersion || begin != kBegin)
        return Fault::NotAPicture;

    std::uint64_t records = 0;
    for (;;) {
        if (reader.Remaining() == 0) return Fault::RecordCount;  // no end record
        const std::uint8_t command = reader.U8();
        std::uint32_t length = reader.U8();
        if (length == 255) length = reader.U32(ByteOrder::Network);
        if (!reader.Ok() || length > reader.Remaining()) return Fault::RecordPastEnd;
        ++records;
        const std::span<const std::uint8_t> parameters = page.subspan(reader.Position(), length);
        reader.Skip(length);
        if (command == kEnd) {
            if (length != 0) return Fault::BadParameters;
            break;
        }
        const Fault fault = RecordFault(command, parameters);
        if (fault != Fault::None) return fault;
    }
    if (reader.Remaining() != 0 || records != count) return Fault::RecordCount;
    return Fault::None;
}
