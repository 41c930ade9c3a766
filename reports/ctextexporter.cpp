/*
 * Streams a grid to a file through QSaveFile. Lines are built in a memory buffer and written out
 * whenever it reaches about a megabyte, with progress reported after each such write and once
 * after commit.
 */
#include "reports/ctextexporter.h"

#include <QSaveFile>
#include <QString>

namespace {

void AppendLine(std::string& buffer, const std::vector<std::string>& cells) {
    for (const std::string& cell : cells) {
        buffer += cell;
        buffer += '\t';
    }
    buffer += "\r\n";
}

}  // namespace

ExportResult CTextExporter::Export(const std::string& fileName, const ExportGrid& grid,
                                   const ExportProgress& progress) {
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly)) return {false, file.errorString().toStdString()};
    // Lines are gathered into large writes: the export runs at the speed of the disk.
    constexpr std::size_t kChunk = 1 << 20;
    std::string buffer;
    buffer.reserve(kChunk + 4096);
    // flush clears the buffer even after a short write; only the boolean tells whether every byte
    // went out.
    auto flush = [&]() {
        if (buffer.empty()) return true;
        const qint64 written = file.write(buffer.data(), static_cast<qint64>(buffer.size()));
        const bool ok = written == static_cast<qint64>(buffer.size());
        buffer.clear();
        return ok;
    };
    // The reason is read before cancelWriting, so it describes the failed write, and the existing
    // file is not replaced.
    auto fail = [&file]() {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return ExportResult{false, reason};
    };
    AppendLine(buffer, grid.headers);
    const std::size_t total = grid.rows.size();
    for (std::size_t r = 0; r < total; ++r) {
        AppendLine(buffer, grid.rows[r]);
        if (buffer.size() >= kChunk) {
            if (!flush()) return fail();
            // Progress is reported only after a chunk is written, so the rows it counts are ones
            // already on disk.
            if (progress) progress(r + 1, total);
        }
    }
    if (!flush()) return fail();
    if (!file.commit()) return {false, file.errorString().toStdString()};
    if (progress) progress(total, total);
    return {true, {}};
}
