// The saved report file's decoder must refuse any bytes that are not a whole report file and
// never read past them.
#include "cqrpfile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CQrpFile::Content content;
    QString error;
    if (CQrpFile::Decode(bytes, content, &error) && content.pages.empty()) __builtin_trap();
    return 0;
}
