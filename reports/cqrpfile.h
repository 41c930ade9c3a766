#pragma once

#include <QByteArray>
#include <QPicture>
#include <QSize>
#include <QString>

#include <vector>

// The saved report file (.QRP): the painted pages of a report, each a recorded picture in report
// pixels, so that the report can be previewed and printed again without running it.
//
//   offset  width  field
//   0       8      magic "K4200QRP"
//   8       2      format version, 1 (little-endian, as every number here)
//   10      2      reserved, 0
//   12      4      page width in report pixels (1 to kMaxSide)
//   16      4      page height in report pixels (1 to kMaxSide)
//   20      4      page count n (1 to kMaxPages)
//   24      ...    n pages, each: 4 bytes length L (1 to what is left), L bytes picture data (a
//                  QPicture stream whose records CPictureWalker walks)
//   the file ends right after the last page
class CQrpFile {
public:
    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::uint32_t kMaxSide = 100000;
    static constexpr std::uint32_t kMaxPages = 100000;
    // No report comes near this; a larger file is not one of ours.
    static constexpr qint64 kMaxFileSize = 512LL * 1024 * 1024;
    static constexpr std::size_t kHeaderSize = 24;

    struct Content {
        QSize pageSize;
        std::vector<QPicture> pages;
    };

    // The file's bytes for the pages.
    static QByteArray Encode(const Content& content);
    // Reads the bytes of a file; false with the reason in error when they are not a whole report
    // file of this format (truncated, foreign, damaged picture, a page whose records claim more
    // than it holds, bytes left over). No page is played here.
    static bool Decode(const QByteArray& bytes, Content& content, QString* error);

    // Writes the file whole or not at all (an existing file is replaced only by a complete one).
    static bool Write(const QString& path, const Content& content, QString* error);
    // Reads the file; false with the reason when it cannot be opened or read, or Decode refuses it.
    static bool Read(const QString& path, Content& content, QString* error);
};
