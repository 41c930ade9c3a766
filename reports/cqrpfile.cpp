/*
 * Turns report pages into the bytes of a report file and back, and saves or loads such a file.
 * Encode lays out the header, then each page's recorded picture bytes after their length. Decode
 * reads the same layout and checks every limit. It has CPictureWalker walk each page before
 * QPicture loads it, and fills the caller's content only when the whole file has passed. Write and
 * Read wrap these two around a QSaveFile and a QFile.
 */
#include "reports/cqrpfile.h"

#include "frames/bytereader.h"
#include "frames/bytewriter.h"
#include "reports/cpicturewalker.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace {

constexpr char kMagic[8] = {'K', '4', '2', '0', '0', 'Q', 'R', 'P'};

// The raw bytes QPicture recorded for the page, the same stream Decode later hands to
// CPictureWalker and QPicture::load.
QByteArray PictureBytes(const QPicture& picture) {
    return QByteArray(picture.data(), static_cast<qsizetype>(picture.size()));
}

bool Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

QByteArray CQrpFile::Encode(const Content& content) {
    std::vector<QByteArray> pages;
    // The buffer is sized before anything is written: two pages of 100 and 50 bytes give 24 + 104
    // + 54 = 182 bytes.
    std::size_t total = kHeaderSize;
    for (const QPicture& picture : content.pages) {
        pages.push_back(PictureBytes(picture));
        total += 4 + static_cast<std::size_t>(pages.back().size());
    }
    QByteArray bytes(static_cast<qsizetype>(total), '\0');
    ByteWriter writer(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), total));
    writer.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic));
    writer.U16(kVersion, ByteOrder::Little);
    // The reserved field; Decode reads past it without checking its value.
    writer.U16(0, ByteOrder::Little);
    writer.U32(static_cast<std::uint32_t>(content.pageSize.width()), ByteOrder::Little);
    writer.U32(static_cast<std::uint32_t>(content.pageSize.height()), ByteOrder::Little);
    writer.U32(static_cast<std::uint32_t>(pages.size()), ByteOrder::Little);
    for (const QByteArray& page : pages) {
        writer.U32(static_cast<std::uint32_t>(page.size()), ByteOrder::Little);
        writer.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(page.constData()),
                                                   static_cast<std::size_t>(page.size())));
    }
    // The writer works inside the fixed span, so a write past it leaves it not Ok and the caller
    // gets an empty array, which Write reports as a report without pages.
    return writer.Ok() ? bytes : QByteArray();
}

bool CQrpFile::Decode(const QByteArray& bytes, Content& content, QString* error) {
    ByteReader reader(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                    static_cast<std::size_t>(bytes.size())));
    std::uint8_t magic[sizeof kMagic] = {};
    reader.Bytes(magic);
    if (!reader.Ok() || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return Fail(error, "不是报表文件");
    const std::uint16_t version = reader.U16(ByteOrder::Little);
    reader.U16(ByteOrder::Little);
    const std::uint32_t width = reader.U32(ByteOrder::Little);
    const std::uint32_t height = reader.U32(ByteOrder::Little);
    const std::uint32_t count = reader.U32(ByteOrder::Little);
    // All header reads are checked together here, so a file cut short inside the header is called
    // incomplete before its version is looked at.
    if (!reader.Ok()) return Fail(error, "文件不完整");
    if (version != kVersion) return Fail(error, "报表文件版本不对");
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || count == 0 ||
        count > kMaxPages) {
        return Fail(error, "报表文件已损坏");
    }
    // Pages are gathered apart from the caller's content, which is replaced only after the last
    // check passes; any failure leaves it as it was.
    Content read;
    read.pageSize = QSize(static_cast<int>(width), static_cast<int>(height));
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint32_t length = reader.U32(ByteOrder::Little);
        // The length is checked against what is left before skipping, so the span taken below
        // never reaches past the file's bytes.
        if (!reader.Ok() || length > reader.Remaining()) return Fail(error, "文件不完整");
        if (length == 0) return Fail(error, "报表文件已损坏");
        // start is taken before Skip, so the span of length bytes from start is exactly this
        // page's picture.
        const std::size_t start = reader.Position();
        reader.Skip(length);
        // The player trusts every count in a page; a page whose records claim more than it holds
        // would have it allocate without end.
        if (CPictureWalker::Check(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(bytes.constData()) + start, length)) !=
            CPictureWalker::Fault::None) {
            return Fail(error, "报表文件已损坏");
        }
        // The picture loads from its own copy of the page, so it never sees bytes of the next
        // page.
        QByteArray data = bytes.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(length));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QPicture picture;
        // The picture checks its own header, version and checksum.
        if (!picture.load(&buffer)) return Fail(error, "报表文件已损坏");
        read.pages.push_back(picture);
    }
    // Bytes after the last counted page make the whole file refused, since the format ends right
    // after the last page.
    if (reader.Remaining() != 0) return Fail(error, "报表文件已损坏");
    content = std::move(read);
    return true;
}

bool CQrpFile::Write(const QString& path, const Content& content, QString* error) {
    const QByteArray bytes = Encode(content);
    // Content with no pages still encodes to a 24-byte header, so the page list is checked as well
    // as the bytes.
    if (bytes.isEmpty() || content.pages.empty()) return Fail(error, "报表没有页");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Fail(error, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // The reason is taken first; cancelWriting then drops the temporary file, and the file at
        // path stays as it was.
        file.cancelWriting();
        return Fail(error, reason);
    }
    // commit puts the finished file in place of any old one; until it succeeds the old file is
    // untouched.
    if (!file.commit()) return Fail(error, file.errorString());
    return true;
}

bool CQrpFile::Read(const QString& path, Content& content, QString* error) {
    const QFileInfo info(path);
    if (info.isDir()) return Fail(error, "是文件夹");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Fail(error, file.errorString());
    // The size is checked before reading, and the read is capped at one byte over the limit, so a
    // file that grows in between is still never read past that.
    if (file.size() > kMaxFileSize) return Fail(error, "文件太大");
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) return Fail(error, file.errorString());
    return Decode(bytes, content, error);
}
