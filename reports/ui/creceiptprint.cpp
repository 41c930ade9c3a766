/*
 * Prints a settlement's receipt in one of two ways, chosen by the stored settings: raw ESC/POS
 * bytes sent to a network port on a worker thread, or a laid-out report shown in the print
 * preview. PrintNew keeps the receipt in the archive before printing it, and Reprint loads a kept
 * one and prints it with the setup read now. Raw jobs are counted in pendingJobs from their start
 * until their outcome comes back on the GUI thread.
 */
#include "reports/ui/creceiptprint.h"

#include "common/messages.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "common/trace.h"
#include "reports/cescposencoder.h"
#include "reports/cpapertypestore.h"
#include "reports/crawprinter.h"
#include "reports/creportpainter.h"
#include "reports/ui/tdlgreportpreview.h"
#include "store/cdboper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThread>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("收费凭据");

// Raw jobs under way; touched on the GUI thread only.
int pendingJobs = 0;

void SendRaw(const CRawPrinter::Address& address, const QByteArray& job) {
    // The worker writes the outcome and the finished handler reads it, so it is shared and lives
    // until both are done.
    auto result = std::make_shared<CRawPrinter::Result>();
    QThread* thread = QThread::create([address, job, result] { *result = CRawPrinter::Send(address, job); });
    thread->setObjectName("ReceiptPrinter");
    ++pendingJobs;
    // The application, not the window, hears the end: the cashier may close the window meanwhile
    // and must still learn that the receipt did not come out.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [thread, address, result] {
        // Runs in the application object's thread. The count drops whether or not the job printed,
        // and the thread object is freed later from the event loop.
        --pendingJobs;
        thread->deleteLater();
        // Only a failure is traced and shown; a printed job stays silent.
        if (result->outcome == CRawPrinter::Outcome::kPrinted) return;
        const QString message = CRawPrinter::Message(address, *result);
        TraceAlways("%s", message.toStdString().c_str());
        ShowError(message.toStdString());
    });
    thread->start();
}

}  // namespace

CReceiptPrint::Setup CReceiptPrint::Current(CDBOper& db) {
    Setup setup;
    setup.paperFolder = QString::fromStdString(CPaperTypeStore(db).CurrentFolder());
    setup.printer = QString::fromStdString(settings::ReceiptPrinter()).trimmed();
    setup.archiveFolder = ArchiveFolder();
    return setup;
}

QString CReceiptPrint::ArchiveFolder() {
    const QString stored = QString::fromStdString(settings::ReceiptFolder()).trimmed();
    if (!stored.isEmpty()) return stored;
    // With no stored folder, the default sits under the instance root, and cleanPath folds the
    // joined separators into one path.
    return QDir::cleanPath(QString::fromStdString(InstanceRoot()) + "/report/receipts");
}

ReportDocument CReceiptPrint::Document(const TRptCharge::Values& values, const QString& paperFolder) {
    if (const auto roll = ReceiptRoll::ForFolder(paperFolder)) return TRptCharge::BuildRoll(values, *roll);
    return TRptCharge::Build(values);
}

void CReceiptPrint::Print(QWidget* parent, const Setup& setup, const TRptCharge::Values& values) {
    if (!setup.printer.isEmpty()) {
        const auto address = CRawPrinter::Parse(setup.printer);
        if (!address) {
            ShowError(("收据没有打印: 收据打印机地址 " + setup.printer + " 无效, 请在打印设置中改正。")
                          .toStdString());
            return;
        }
        // A sheet paper type on a raw port still prints a roll: the printer has no other paper.
        const ReceiptRoll roll =
            ReceiptRoll::ForFolder(setup.paperFolder).value_or(*ReceiptRoll::ForFolder("R80"));
        // The encoder gets the receipt's lines and the roll's column count; the painted layout
        // plays no part on this path.
        SendRaw(*address, CEscPosEncoder::Encode(TRptCharge::Lines(values), roll.columns));
        return;
    }
    const ReportDocument document = Document(values, setup.paperFolder);
    // Through the print queue, the receipt is recorded as painted pages and shown in the preview.
    TdlgReportPreview::Preview(parent, kTitle, {document.pageSize, CReportPainter::Record(document)});
}

std::optional<CReceiptArchive::Entry> CReceiptPrint::PrintNew(QWidget* parent, CDBOper& db,
                                                              const TRptCharge::Values& values) {
    // The setup is read once, so the archived layout and the print use the same paper type.
    const Setup setup = Current(db);
    QString error;
    const auto kept =
        CReceiptArchive(setup.archiveFolder)
            .Keep(values, Document(values, setup.paperFolder), QDateTime::currentDateTime(), &error);
    // A failed archive only adds a message: printing goes ahead, and the caller gets none.
    if (!kept) ShowError(("收据存档失败: " + error).toStdString());
    Print(parent, setup, values);
    return kept;
}

bool CReceiptPrint::Reprint(QWidget* parent, CDBOper& db, const QString& dataFile) {
    const auto values = CReceiptArchive::Load(dataFile);
    if (!values) {
        ShowError(("收据文件无法读取: " + dataFile).toStdString());
        return false;
    }
    // The setup is read now, so a reprint follows the printer and paper chosen today, not those of
    // the first print.
    Print(parent, Current(db), *values);
    return true;
}

int CReceiptPrint::Pending() {
    return pendingJobs;
}
