/*
 * Turns receipt lines into one ESC/POS printer job: a start sequence, then each line as a dashed
 * rule or as text wrapped by its column width, with centring and bold switched on before the text
 * and off after it, and finally a feed and a cut. Text is encoded as GB18030. Pieces wraps text
 * into lines where ASCII takes one column and any other character two, and Encode uses Columns to
 * pad right-hand text so it ends at the last column.
 */
#include "reports/cescposencoder.h"

#include <QList>
#include <QStringEncoder>
#include <QStringList>

namespace {

constexpr char kInit[] = {0x1B, 0x40};
constexpr char kChineseMode[] = {0x1C, 0x26};
constexpr char kCentre[] = {0x1B, 0x61, 0x01};
constexpr char kLeft[] = {0x1B, 0x61, 0x00};
constexpr char kBoldOn[] = {0x1B, 0x45, 0x01};
constexpr char kBoldOff[] = {0x1B, 0x45, 0x00};
constexpr char kFeedToCutter[] = {0x1B, 0x64, 0x04};
constexpr char kCut[] = {0x1D, 0x56, 0x01};

QByteArray Bytes(const char* bytes, qsizetype size) {
    return QByteArray(bytes, size);
}
template <std::size_t N>
QByteArray Bytes(const char (&bytes)[N]) {
    return Bytes(bytes, N);
}

// Below 0x80 one column, anything else two.
int CharColumns(char32_t c) {
    return c < 0x80 ? 1 : 2;
}

// The text cut into pieces of at most columns columns.
QStringList Pieces(const QString& text, int columns) {
    QStringList pieces;
    QString piece;
    int used = 0;
    for (qsizetype n = 0; n < text.size(); ++n) {
        // A surrogate pair is taken together, so a character outside the basic plane is never
        // split between pieces.
        const qsizetype length = text.at(n).isHighSurrogate() && n + 1 < text.size() ? 2 : 1;
        const QString next = text.mid(n, length);
        n += length - 1;
        const int width = CharColumns(next.toUcs4().value(0));
        // A character wider than the whole line still goes into a piece of its own rather than
        // leaving an empty piece.
        if (!piece.isEmpty() && used + width > columns) {
            pieces << piece;
            piece.clear();
            used = 0;
        }
        piece += next;
        used += width;
    }
    // Empty text gives one empty piece, so the caller still prints a line.
    if (!piece.isEmpty() || pieces.isEmpty()) pieces << piece;
    return pieces;
}

}  // namespace

int CEscPosEncoder::Columns(const QString& text) {
    int columns = 0;
    for (char32_t c : text.toUcs4()) columns += CharColumns(c);
    return columns;
}

QByteArray CEscPosEncoder::Encode(const std::vector<ReceiptLine>& lines, int columns) {
    QStringEncoder gb18030("GB18030");
    QByteArray job = Bytes(kInit) + Bytes(kChineseMode);
    auto text = [&gb18030](const QString& s) { return QByteArray(gb18030(s)); };
    for (const ReceiptLine& line : lines) {
        if (line.rule) {
            job += QByteArray(columns, '-') + '\n';
            continue;
        }
        if (line.centred) job += Bytes(kCentre);
        if (line.bold) job += Bytes(kBoldOn);
        QStringList printed;
        if (!line.left.isEmpty()) printed = Pieces(line.left, columns);
        if (!line.right.isEmpty()) {
            const QStringList right = Pieces(line.right, columns);
            // The columns left after the last left-hand piece, or the whole width when there is no
            // left text.
            const int gap = printed.isEmpty() ? columns : columns - Columns(printed.back());
            // With 32 columns, "Total" and "12.00" give a gap of 27, more than 5, so one line
            // holds "Total", 22 spaces and "12.00". Otherwise each right piece gets its own line,
            // padded to end at the last column.
            if (right.size() == 1 && gap > Columns(right.front())) {
                const QString last = printed.isEmpty() ? QString() : printed.takeLast();
                printed << last + QString(gap - Columns(right.front()), ' ') + right.front();
            } else {
                for (const QString& piece : right) printed << QString(columns - Columns(piece), ' ') + piece;
            }
        }
        // A line with no text still prints one empty line.
        if (printed.isEmpty()) printed << QString();
        for (const QString& piece : printed) job += text(piece) + '\n';
        // Bold and centring are switched back off after every line, so the next line starts plain
        // and left-aligned.
        if (line.bold) job += Bytes(kBoldOff);
        if (line.centred) job += Bytes(kLeft);
    }
    job += Bytes(kFeedToCutter) + Bytes(kCut);
    return job;
}
