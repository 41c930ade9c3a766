#pragma once

#include "reports/cqrpfile.h"

#include <QPrintPreviewDialog>
#include <QString>

#include <functional>

class QPrinter;

// The print preview of a report: pages as they will be printed, printing to any printer or to a
// PDF file, and saving the pages as a report file (.QRP) to preview and print again later.
class TdlgReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    TdlgReportPreview(const QString& title, CQrpFile::Content content, QWidget* parent = nullptr);
    ~TdlgReportPreview() override;

    const CQrpFile::Content& Content() const { return content_; }
    // Saves the pages to the file; false with the error shown.
    bool SaveTo(const QString& fileName);

    // What Preview and Print do instead of showing a window while a test replaces them: it gets
    // whether the pages were to be printed at once, the title and the pages.
    using Hook = std::function<void(bool print, const QString& title, const CQrpFile::Content& content)>;
    static Hook SetHook(Hook hook);
    // Hands the pages to the hook when a test set one: true then, and nothing is to be shown.
    static bool Hooked(bool print, const QString& title, const CQrpFile::Content& content);

    // Shows the pages in a modal preview.
    static void Preview(QWidget* parent, const QString& title, const CQrpFile::Content& content);
    // Asks for a printer and prints the pages; an error is shown when printing failed.
    static void Print(QWidget* parent, const QString& title, const CQrpFile::Content& content);

private:
    void SaveClick();

    QPrinter* printer_;
    CQrpFile::Content content_;
};
