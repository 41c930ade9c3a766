/*
 * Runs the export dialog. The user picks a file name and save filter, COutputRule::Decide turns
 * them into a text or workbook choice, and the grid is written on a worker thread. Meanwhile a
 * nested event loop keeps the window painting, and a timer copies the row count into a progress
 * dialog. The dialog accepts only after a successful write; any refusal or failure shows a message
 * and puts the focus back on the name.
 */
#include "reports/ui/tdlgoutput.h"

#include "common/messages.h"
#include "common/settings.h"
#include "common/ui/filedialogs.h"
#include "reports/coutputrule.h"
#include "reports/ctextexporter.h"
#include "reports/cxlsxexporter.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

TdlgOutput::TdlgOutput(ExportGrid grid, QWidget* parent) : QDialog(parent), grid_(std::move(grid)) {
    CreateForm();
    // The name starts out as the stored output path.
    edtFileName->setText(QString::fromStdString(settings::OutputPath()));
    connect(btnGetFileName, &QPushButton::clicked, this, &TdlgOutput::btnGetFileNameClick);
    connect(cbDefaultPath, &QCheckBox::clicked, this, &TdlgOutput::cbDefaultPathClick);
    connect(btnSave, &QPushButton::clicked, this, &TdlgOutput::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgOutput::CreateForm() {
    setObjectName("dlgOutput");
    lblFileName = new QLabel("文件名称", this);
    lblFileName->setObjectName("lblFileName");
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName("edtFileName");
    edtFileName->setMinimumWidth(320);
    lblFileName->setBuddy(edtFileName);
    btnGetFileName = new QPushButton("...", this);
    btnGetFileName->setObjectName("btnGetFileName");
    btnGetFileName->setAccessibleName("保存文件");
    btnGetFileName->setFixedWidth(32);
    btnGetFileName->setAutoDefault(false);
    cbDefaultPath = new QCheckBox("设为默认路径", this);
    cbDefaultPath->setObjectName("cbDefaultPath");
    btnSave = new QPushButton("确定", this);
    btnSave->setObjectName("btnSave");
    btnSave->setDefault(true);
    btnCancel = new QPushButton("退出", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);

    auto* file = new QHBoxLayout;
    file->addWidget(lblFileName);
    file->addWidget(edtFileName, 1);
    file->addWidget(btnGetFileName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbDefaultPath);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addLayout(buttons);
}

void TdlgOutput::showEvent(QShowEvent* event) {
    setWindowTitle("导出话单");
    QDialog::showEvent(event);
}

void TdlgOutput::btnGetFileNameClick() {
    const QStringList filters = QString(COutputRule::kFilters).split(";;");
    // filterIndex_ counts from 1, so it is shifted down to index the split list; an index out of
    // range gives an empty starting filter.
    QString filter = filters.value(filterIndex_ - 1);
    const QString name = filedialogs::SaveFileName(this, "保存文件", edtFileName->text().trimmed(),
                                                   COutputRule::kFilters, &filter);
    if (name.isEmpty()) return;
    // A filter not found in the list gives -1 from indexOf, which stores 0.
    filterIndex_ = static_cast<int>(filters.indexOf(filter)) + 1;
    edtFileName->setText(name);
}

void TdlgOutput::cbDefaultPathClick() {
    // The path is stored only when the box ends up ticked; clearing it leaves the stored path as
    // it was.
    if (cbDefaultPath->isChecked()) settings::SetOutputPath(edtFileName->text().trimmed().toStdString());
}

void TdlgOutput::btnSaveClick() {
    std::string message;
    bool error = false;
    const auto choice =
        COutputRule::Decide(edtFileName->text().toStdString(), filterIndex_, &message, &error);
    if (!choice) {
        // Decide reports through error whether its message is a fault or only a notice.
        error ? ShowError(message) : ShowInfo(message);
        edtFileName->setFocus();
        return;
    }
    const bool workbook = choice->kind == COutputRule::Kind::kWorkbook;
    // With a limit M, a grid of M - 1 rows passes (M > M is false), and a grid of M rows is
    // refused.
    if (workbook && grid_.rows.size() + 1 > COutputRule::kMaxWorkbookRows) {
        ShowInfo("导出的数据行数不能大于65565！");
        return;
    }

    // The export runs beside the event loop, so the window repaints and the progress shows.
    std::atomic<std::size_t> done{0};
    ExportResult result;
    const std::string fileName = choice->fileName;
    // The thread captures these locals by reference; the method does not return before wait()
    // below, so they outlive the thread.
    QThread* worker = QThread::create([&] {
        const ExportProgress progress = [&done](std::size_t rows, std::size_t) { done = rows; };
        result = workbook ? CXlsxExporter::Export(fileName, grid_, progress)
                          : CTextExporter::Export(fileName, grid_, progress);
    });
    // An empty cancel text means no cancel button. The dialog appears only if the export lasts
    // past 300 ms, and it neither closes nor resets by itself on reaching the row count.
    QProgressDialog progress("正在导出话单...", QString(), 0, static_cast<int>(grid_.rows.size()), this);
    progress.setObjectName("dlgExportProgress");
    progress.setWindowTitle("导出话单");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QTimer poll;
    // Every 100 ms, the row count the exporter last reported is copied into the dialog.
    connect(&poll, &QTimer::timeout, &progress, [&] { progress.setValue(static_cast<int>(done.load())); });
    QEventLoop loop;
    // Connected before start, so even a very short export cannot finish unheard.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    poll.start(100);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    poll.stop();
    progress.close();

    if (!result.ok) {
        ShowError("导出失败: " + result.error);
        edtFileName->setFocus();
        return;
    }
    ShowInfo("导出成功");
    accept();
}
