/*
 * Shows report pages in Qt's print preview, with a toolbar action added that saves them as a
 * report file, and offers static Preview and Print entry points. Both entry points first offer the
 * pages to a process-wide hook; when one is set it gets the pages and no window or printer dialog
 * appears. The preview dialog keeps the printer made for it and deletes it when destroyed, while
 * Print makes a separate printer for each call.
 */
#include "reports/ui/tdlgreportpreview.h"

#include "common/messages.h"
#include "common/ui/filedialogs.h"
#include "reports/creportpainter.h"

#include <QAction>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>

namespace {

// A function-local static, so the hook exists on first use; SetHook and Hooked share it.
TdlgReportPreview::Hook& CurrentHook() {
    static TdlgReportPreview::Hook hook;
    return hook;
}

// Reports are laid out on the whole sheet, their margins included: A4, or a receipt roll's width
// cut at the report's own length.
QPrinter* NewPrinter(const QString& title, QSize pageSize) {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    if (pageSize == QSize(ReportDocument::kA4Width, ReportDocument::kA4Height) || pageSize.isEmpty()) {
        printer->setPageSize(QPageSize(QPageSize::A4));
    } else {
        // Sizes are taken as pixels at 96 per inch and turned into millimetres: 480 x 960 becomes
        // 127 x 254 mm.
        printer->setPageSize(QPageSize(QSizeF(pageSize.width() * 25.4 / 96, pageSize.height() * 25.4 / 96),
                                       QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    }
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setFullPage(true);
    printer->setDocName(title);
    return printer;
}

}  // namespace

TdlgReportPreview::TdlgReportPreview(const QString& title, CQrpFile::Content content, QWidget* parent)
    : QPrintPreviewDialog(NewPrinter(title, content.pageSize), parent),
      printer_(printer()),
      content_(std::move(content)) {
    setObjectName("dlgReportPreview");
    setWindowTitle(title);
    resize(900, 760);
    // The stored pages are painted into whatever device the preview hands over each time it asks.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* device) {
        if (!CReportPainter::Print(*device, content_.pages, content_.pageSize)) ShowError("打印失败!");
    });
    // The preview's own toolbar is looked up as a child; when none is found the save action is not
    // added.
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction("保存报表");
        save->setObjectName("actSaveReport");
        connect(save, &QAction::triggered, this, &TdlgReportPreview::SaveClick);
    }
}

TdlgReportPreview::~TdlgReportPreview() {
    delete printer_;
}

TdlgReportPreview::Hook TdlgReportPreview::SetHook(Hook hook) {
    // Returns the previous hook so a test can put it back when done.
    Hook previous = std::move(CurrentHook());
    CurrentHook() = std::move(hook);
    return previous;
}

bool TdlgReportPreview::Hooked(bool print, const QString& title, const CQrpFile::Content& content) {
    if (!CurrentHook()) return false;
    CurrentHook()(print, title, content);
    return true;
}

bool TdlgReportPreview::SaveTo(const QString& fileName) {
    QString error;
    if (CQrpFile::Write(fileName, content_, &error)) return true;
    ShowError(("保存报表文件失败: " + error).toStdString());
    return false;
}

void TdlgReportPreview::SaveClick() {
    QString name = filedialogs::SaveFileName(this, "保存报表", QString(), "报表文件 (*.QRP)");
    if (name.isEmpty()) return;
    // A name without the extension gets ".QRP", so "shift" is saved as "shift.QRP", while "a.qrp"
    // is kept as it is.
    if (!name.endsWith(".qrp", Qt::CaseInsensitive)) name += ".QRP";
    SaveTo(name);
}

void TdlgReportPreview::Preview(QWidget* parent, const QString& title, const CQrpFile::Content& content) {
    if (Hooked(false, title, content)) return;
    TdlgReportPreview dialog(title, content, parent);
    dialog.exec();
}

void TdlgReportPreview::Print(QWidget* parent, const QString& title, const CQrpFile::Content& content) {
    if (Hooked(true, title, content)) return;
    // The printer is freed on every return path; cancelling the printer dialog prints nothing.
    std::unique_ptr<QPrinter> printer(NewPrinter(title, content.pageSize));
    QPrintDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!CReportPainter::Print(*printer, content.pages, content.pageSize)) ShowError("打印失败!");
}
