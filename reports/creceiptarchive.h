#pragma once

#include "reports/reportdocument.h"
#include "reports/trptcharge.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The printed receipts kept for the owner: each as a PDF file of its pages, with its texts beside
// it (same name, ".json") so it can be printed again on whatever printer is chosen then. One
// folder per day, <folder>/YYYYMMDD/HHmmss-<phone>.pdf.
class CReceiptArchive {
public:
    struct Entry {
        QString pdf;
        QString data;
        QDateTime printed;
        QString phoneId;
    };

    explicit CReceiptArchive(QString folder) : folder_(std::move(folder)) {}
    const QString& Folder() const { return folder_; }

    // Keeps a receipt printed at when; none, with the reason in error, when it could not be
    // written (nothing is left behind then).
    std::optional<Entry> Keep(const TRptCharge::Values& values, const ReportDocument& document,
                              const QDateTime& when, QString* error) const;
    // The receipts kept on the days from first to last, of one phone unless phoneId is empty,
    // the latest first.
    std::vector<Entry> List(const QDate& first, const QDate& last, const QString& phoneId = {}) const;
    // The texts of a kept receipt; none when the file is missing or not one.
    static std::optional<TRptCharge::Values> Load(const QString& dataFile);

private:
    QString folder_;
};
