#pragma once

#include "reports/ui/tdlgreportpreview.h"

#include <QDateTime>
#include <QString>

#include <string>

class CDBOper;

// The shift report in its print preview: an operator's takings from the start of his shift to
// now, the cash his drawer should hold, printed or saved as a report file from the preview.
class TdlgShiftReport : public TdlgReportPreview {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "交班报表";

    explicit TdlgShiftReport(CQrpFile::Content content, QWidget* parent = nullptr);

    // The report of operId's shift from since ("YYYY-MM-DD HH:NN:SS") to now. When saveFolder is
    // given the report is first saved there as a report file (a failure is shown; the preview
    // still comes). Shows the preview modally and returns when it is dismissed; false when the
    // takings could not be read (message shown, no preview).
    static bool Run(QWidget* parent, CDBOper& db, const std::string& operId, const std::string& since,
                    const QString& saveFolder = QString());
    // The pages of the report of operId's shift from since to until; false after a database
    // failure (message shown).
    static bool Make(CDBOper& db, const std::string& operId, const std::string& since, const QDateTime& until,
                     CQrpFile::Content& content);
    // Where a shift's report is saved in folder: "交班报表-<operator>-<yyyyMMdd-hhmmss>.QRP"; letters
    // and digits of the operator id are kept, anything else becomes "_".
    static QString FileName(const QString& folder, const std::string& operId, const QDateTime& until);
};
