/*
 * Builds the shift report and shows it in the report preview under the fixed shift title. Make
 * queries the operator's takings from the shift start to a given end and records the laid-out
 * pages. Run takes the current time once as that end and, when a folder is given, saves the pages
 * under a file name made from the operator and that time. It then shows the preview unless a test
 * hook takes the pages.
 */
#include "reports/ui/tdlgshiftreport.h"

#include "common/messages.h"
#include "common/trace.h"
#include "reports/cqrpfile.h"
#include "reports/creportpainter.h"
#include "reports/cshiftquery.h"
#include "reports/trptshift.h"

#include <QDir>

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd hh:mm:ss";

}  // namespace

TdlgShiftReport::TdlgShiftReport(CQrpFile::Content content, QWidget* parent)
    : TdlgReportPreview(kTitle, std::move(content), parent) {
    setObjectName("dlgShiftReport");
}

bool TdlgShiftReport::Make(CDBOper& db, const std::string& operId, const std::string& since,
                           const QDateTime& until, CQrpFile::Content& content) {
    TRptShift::Values values;
    values.userId = QString::fromStdString(operId);
    values.startTime = QString::fromStdString(since);
    values.endTime = until.toString(kTimeFormat);
    CShiftQuery query(db);
    // The shift's end is excluded, and times are whole seconds: what was logged within the second
    // shown as its end is still this shift's.
    const std::string end = until.addSecs(1).toString(kTimeFormat).toStdString();
    if (!query.Query(operId, since, end, values.takings)) return false;
    const ReportDocument document = TRptShift::Build(values);
    content = CQrpFile::Content{document.pageSize, CReportPainter::Record(document)};
    return true;
}

QString TdlgShiftReport::FileName(const QString& folder, const std::string& operId, const QDateTime& until) {
    // The id becomes part of a file name: nothing in it may name another folder.
    QString id = QString::fromStdString(operId);
    for (QChar& c : id) {
        // So an id "op/7" becomes "op_7".
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    }
    return QDir(folder).filePath(QString("交班报表-%1-%2.QRP").arg(id, until.toString("yyyyMMdd-hhmmss")));
}

bool TdlgShiftReport::Run(QWidget* parent, CDBOper& db, const std::string& operId, const std::string& since,
                          const QString& saveFolder) {
    TraceMsg(1, "Begin TdlgShiftReport::Run");
    // Read once so the report's end time and the saved file's name agree.
    const QDateTime until = QDateTime::currentDateTime();
    CQrpFile::Content content;
    if (!Make(db, operId, since, until, content)) return false;
    if (!saveFolder.isEmpty()) {
        QString error;
        const QString name = FileName(saveFolder, operId, until);
        // mkpath also creates missing parent folders; a failure skips writing but not the preview.
        if (!QDir().mkpath(saveFolder)) {
            ShowError(("保存报表文件失败: " + QDir::toNativeSeparators(saveFolder)).toStdString());
        } else if (!CQrpFile::Write(name, content, &error)) {
            ShowError(("保存报表文件失败: " + error).toStdString());
        }
    }
    // Reached even when saving failed; only a failed query makes Run return false.
    if (!Hooked(false, kTitle, content)) {
        TdlgShiftReport dialog(std::move(content), parent);
        dialog.exec();
    }
    TraceMsg(1, "End   TdlgShiftReport::Run");
    return true;
}
