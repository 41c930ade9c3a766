/*
 * Lets the user pick a saved report file and preview or print it. The name field starts with the
 * pattern "*.QRP", and the browse button replaces it with a chosen file. Both action buttons go
 * through Show, which checks the name, reads the file into pages and hands them to the report
 * preview or printer. Pressing Enter in the name field only moves focus to the preview button.
 */
#include "reports/ui/tdlgreportview.h"

#include "common/messages.h"
#include "common/ui/filedialogs.h"
#include "reports/cqrpfile.h"
#include "reports/ui/tdlgreportpreview.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shown as the field's initial text, and treated by Show as no file chosen.
constexpr const char* kPattern = "*.QRP";

}  // namespace

TdlgReportView::TdlgReportView(QWidget* parent) : QDialog(parent) {
    CreateForm();
    connect(bsSkinBtnReportResultView, &QPushButton::clicked, this,
            &TdlgReportView::bsSkinBtnReportResultViewClick);
    connect(bsSkinBtnReportResultPrint, &QPushButton::clicked, this,
            &TdlgReportView::bsSkinBtnReportResultPrintClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // Cancelling the file dialog gives an empty name, which leaves the field as it was.
        const QString name = filedialogs::OpenFileName(this, "报表文件", QString(), "报表文件 (*.QRP *.qrp)");
        if (!name.isEmpty()) edtFile->setText(name);
    });
}

void TdlgReportView::CreateForm() {
    setObjectName("dlgReportView");
    setWindowTitle("报表预览");
    bsSkinStdLblReportResultFile = new QLabel("报表文件", this);
    bsSkinStdLblReportResultFile->setObjectName("bsSkinStdLblReportResultFile");
    edtFile = new QLineEdit(kPattern, this);
    edtFile->setObjectName("edtFile");
    edtFile->setMinimumWidth(300);
    edtFile->installEventFilter(this);
    bsSkinStdLblReportResultFile->setBuddy(edtFile);
    btnBrowse = new QPushButton("...", this);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setAccessibleName("选择报表文件");
    btnBrowse->setAutoDefault(false);
    btnBrowse->setFixedWidth(32);
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Focus alone never makes one of these buttons the dialog's default.
        b->setAutoDefault(false);
        return b;
    };
    bsSkinBtnReportResultView = button("bsSkinBtnReportResultView", "报表预览");
    bsSkinBtnReportResultPrint = button("bsSkinBtnReportResultPrint", "报表打印");
    bsSkinBtnExit = button("bsSkinBtnExit", "退出");

    auto* file = new QHBoxLayout;
    file->addWidget(bsSkinStdLblReportResultFile);
    file->addWidget(edtFile, 1);
    file->addWidget(btnBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnReportResultView);
    buttons->addWidget(bsSkinBtnReportResultPrint);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addLayout(buttons);
}

void TdlgReportView::bsSkinBtnReportResultViewClick() {
    Show(false);
}

void TdlgReportView::bsSkinBtnReportResultPrintClick() {
    Show(true);
}

void TdlgReportView::Show(bool print) {
    const QString name = edtFile->text().trimmed();
    // The untouched pattern counts as no file, so with "*.QRP" still in the field the user is
    // asked to choose one.
    if (name.isEmpty() || name == kPattern) {
        ShowInfo("请先选择报表文件!");
        return;
    }
    // Checked before reading so a missing file gets its own message rather than a read error.
    if (!QFileInfo::exists(name)) {
        ShowError("文件不存在!");
        return;
    }
    CQrpFile::Content content;
    QString error;
    if (!CQrpFile::Read(name, content, &error)) {
        ShowError(("报表文件无法读取: " + error).toStdString());
        return;
    }
    // The window title is the bare file name, so a full path ending in "a.QRP" is titled "a.QRP".
    const QString title = QFileInfo(name).fileName();
    if (print) {
        TdlgReportPreview::Print(this, title, content);
    } else {
        TdlgReportPreview::Preview(this, title, content);
    }
}

bool TdlgReportView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtFile && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes the key, so Enter moves focus to the preview button and the
        // dialog never handles it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bsSkinBtnReportResultView->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
