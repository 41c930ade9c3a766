/*
 * Keeps each printed receipt as a PDF with a JSON file of its texts beside it, finds the kept ones
 * again, and reads their texts back. Keep picks a free name in the day's folder and writes the PDF
 * under a temporary name first. It removes the PDF again if the JSON cannot be written. List scans
 * the day folders and keeps only the PDFs whose JSON is there, and Load parses that JSON. ToJson
 * and Load both go through kFields, so the two agree on the names of the texts.
 */
#include "reports/creceiptarchive.h"

#include "reports/creportpainter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr const char* kDayFormat = "yyyyMMdd";
constexpr const char* kTimeFormat = "HHmmss";

// The names of the texts in a kept receipt's data file.
struct Field {
    const char* name;
    // Pointer to the Values member holding the text; ToJson reads through it and Load writes
    // through it.
    QString TRptCharge::Values::*member;
};
// Load refuses a file lacking any name listed here, so adding an entry makes receipts kept before
// it unreadable.
const Field kFields[] = {
    {"phoneId", &TRptCharge::Values::phoneId},
    {"preCharge", &TRptCharge::Values::preCharge},
    {"totalFee", &TRptCharge::Values::totalFee},
    {"disctFee", &TRptCharge::Values::disctFee},
    {"charge", &TRptCharge::Values::charge},
    {"dateTime", &TRptCharge::Values::dateTime},
    {"cash", &TRptCharge::Values::cash},
    {"serverFee", &TRptCharge::Values::serverFee},
    {"curDisctFee", &TRptCharge::Values::curDisctFee},
    {"returnFee", &TRptCharge::Values::returnFee},
};

QByteArray ToJson(const TRptCharge::Values& values) {
    QJsonObject object;
    for (const Field& field : kFields) object.insert(field.name, values.*field.member);
    QJsonArray rows;
    for (const TRptCharge::Row& row : values.rows)
        rows.append(QJsonArray{row.called, row.startTime, row.timeLong, row.fee});
    object.insert("rows", rows);
    return QJsonDocument(object).toJson();
}

// A phone id as a piece of a file name: what the settlement window shows is digits, anything
// else is left out.
QString FilePart(const QString& phoneId) {
    // For example " 138 0012-x " gives "1380012"; text with no digits gives "0", so the name still
    // has a phone part.
    QString part;
    for (QChar c : phoneId.trimmed())
        if (c >= '0' && c <= '9') part += c;
    return part.isEmpty() ? QString("0") : part;
}

bool WritePdf(const QString& file, const ReportDocument& document) {
    QPdfWriter pdf(file);
    // Report pixels are taken at 96 per inch: a page 576 pixels wide becomes 576 × 25.4 / 96 =
    // 152.4 mm. ExactMatch keeps that size instead of snapping to the nearest standard paper.
    pdf.setPageSize(
        QPageSize(QSizeF(document.pageSize.width() * 25.4 / 96, document.pageSize.height() * 25.4 / 96),
                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    // Without margins the recorded page fills the PDF page from its corner.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator("K4200");
    return CReportPainter::Print(pdf, CReportPainter::Record(document), document.pageSize);
}

}  // namespace

std::optional<CReceiptArchive::Entry> CReceiptArchive::Keep(const TRptCharge::Values& values,
                                                            const ReportDocument& document,
                                                            const QDateTime& when, QString* error) const {
    const QDir day(QDir(folder_).filePath(when.toString(kDayFormat)));
    if (!QDir().mkpath(day.path())) {
        if (error) *error = "无法建立目录 " + day.path();
        return std::nullopt;
    }
    // A receipt at 09:30:15 for phone 138 gets the stem 093015-138.
    const QString stem = when.toString(kTimeFormat) + '-' + FilePart(values.phoneId);
    // Two receipts of one phone in one second keep both.
    QString name = stem;
    // Tries the stem, then -2, -3 and so on, until neither a PDF nor a JSON file has that name, so
    // a leftover file of either kind is never overwritten.
    for (int n = 2; QFile::exists(day.filePath(name + ".pdf")) || QFile::exists(day.filePath(name + ".json"));
         ++n)
        name = stem + '-' + QString::number(n);
    // The entry keeps the trimmed phone id as given, while List fills phoneId from the digits in
    // the file name.
    Entry entry{day.filePath(name + ".pdf"), day.filePath(name + ".json"), when, values.phoneId.trimmed()};
    const QString partial = entry.pdf + ".part";
    // The PDF is written under a .part name and renamed only when whole, so List, which looks only
    // at .pdf names, never sees a half-written one. The free name found above lets the rename go
    // through.
    if (!WritePdf(partial, document) || !QFile::rename(partial, entry.pdf)) {
        QFile::remove(partial);
        if (error) *error = "无法写入 " + entry.pdf;
        return std::nullopt;
    }
    QSaveFile data(entry.data);
    if (!data.open(QIODevice::WriteOnly) || data.write(ToJson(values)) < 0 || !data.commit()) {
        // The finished PDF is removed too, so no PDF is left without its texts.
        QFile::remove(entry.pdf);
        if (error) *error = "无法写入 " + entry.data;
        return std::nullopt;
    }
    return entry;
}

std::vector<CReceiptArchive::Entry> CReceiptArchive::List(const QDate& first, const QDate& last,
                                                          const QString& phoneId) const {
    // Six digits of time, a dash, the phone digits and an optional counter: 093015-138-2.pdf
    // matches, while a .part file does not.
    static const QRegularExpression kName("^(\\d{6})-(\\d+)(?:-\\d+)?\\.pdf$");
    std::vector<Entry> entries;
    // An invalid first date, or one after last, gives no days and an empty list.
    for (QDate date = first; date.isValid() && date <= last; date = date.addDays(1)) {
        const QDir day(QDir(folder_).filePath(date.toString(kDayFormat)));
        for (const QString& file : day.entryList({"*.pdf"}, QDir::Files)) {
            const QRegularExpressionMatch match = kName.match(file);
            if (!match.hasMatch()) continue;
            // The filter compares file-name digits, so the phone id is reduced the same way Keep
            // reduced it when naming the file.
            if (!phoneId.trimmed().isEmpty() && match.captured(2) != FilePart(phoneId)) continue;
            Entry entry;
            entry.pdf = day.filePath(file);
            entry.data = entry.pdf.chopped(4) + ".json";
            // A PDF without its JSON is left out, since it could not be printed again.
            if (!QFile::exists(entry.data)) continue;
            entry.printed = QDateTime(date, QTime::fromString(match.captured(1), kTimeFormat));
            entry.phoneId = match.captured(2);
            entries.push_back(entry);
        }
    }
    // Within one second the later receipt has the longer name ("-2", "-3" added) or the larger
    // number.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.printed != b.printed) return a.printed > b.printed;
        // For example, 093015-138-2.pdf sorts before 093015-138.pdf.
        if (a.pdf.size() != b.pdf.size()) return a.pdf.size() > b.pdf.size();
        return a.pdf > b.pdf;
    });
    return entries;
}

std::optional<TRptCharge::Values> CReceiptArchive::Load(const QString& dataFile) {
    QFile file(dataFile);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QJsonParseError parsed;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !json.isObject()) return std::nullopt;
    const QJsonObject object = json.object();
    TRptCharge::Values values;
    for (const Field& field : kFields) {
        if (!object.value(field.name).isString()) return std::nullopt;
        values.*field.member = object.value(field.name).toString();
    }
    // A missing rows key reads as an empty array and gives a receipt with no rows. A row that is
    // not an array has no cells and is refused. Cells that are not strings become empty text.
    for (const QJsonValue& row : object.value("rows").toArray()) {
        const QJsonArray cells = row.toArray();
        if (cells.size() != 4) return std::nullopt;
        values.rows.push_back(
            {cells[0].toString(), cells[1].toString(), cells[2].toString(), cells[3].toString()});
    }
    return values;
}
