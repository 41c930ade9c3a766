// The saved report file's decoder must refuse any bytes that are not a whole report file and
// never read past them, and every page it accepts must play as the preview plays it, in bounded
// memory: a page whose records claim more than the file holds makes the player allocate for all
// of it, which the allocation limit below turns into a finding.
#include "reports/cqrpfile.h"
#include "reports/creportpainter.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// No report needs a single block larger than the largest report file; libFuzzer runs add
// -malloc_limit_mb and -rss_limit_mb on top of this.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=512";
}

// Qt's font fallback keeps fontconfig patterns it never frees once several fonts were used, and
// the glyph caches of the threads that painted text (freetype, harfbuzz) outlive the program's
// end; those are the libraries', not the reader's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:QFontEngineFT\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Text records need fonts, pixmap records a pixmap backend: a GUI application without a
    // screen, for the whole run.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qrpfile_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

namespace {

// QPicture refuses a page whose 16-bit checksum is wrong, so nearly every mutation of a page
// would end there, while a hostile file simply carries the right one. Each page's checksum is
// put right first (pages as the report file lays them out: the count at offset 20, from offset
// 24 each a little-endian length and the page; a page's checksum at its offset 4, over its bytes
// from offset 6), so that mutations reach the records.
QByteArray WithPageChecksumsMended(QByteArray bytes) {
    if (bytes.size() < 24) return bytes;
    const quint32 pages = qFromLittleEndian<quint32>(bytes.constData() + 20);
    qsizetype at = 24;
    for (quint32 n = 0; n < pages && bytes.size() - at >= 4; ++n) {
        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + at);
        at += 4;
        if (length > bytes.size() - at) break;
        if (length >= 6) {
            const quint16 sum = qChecksum(QByteArrayView(bytes.constData() + at + 6, length - 6));
            bytes[at + 4] = static_cast<char>(sum >> 8);
            bytes[at + 5] = static_cast<char>(sum & 0xFF);
        }
        at += length;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = WithPageChecksumsMended(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    CQrpFile::Content content;
    QString error;
    if (!CQrpFile::Decode(bytes, content, &error)) return 0;
    if (content.pages.empty()) __builtin_trap();
    // A small device, as the preview's page: the page is scaled down onto it.
    QImage device(160, 220, QImage::Format_ARGB32_Premultiplied);
    for (const QPicture& page : content.pages) {
        device.fill(Qt::white);
        QPainter painter(&device);
        CReportPainter::PaintScaled(painter, device, page, content.pageSize);
    }
    return 0;
}
