/*
 * Lets the operator pick a backup file, checks that it is an existing regular file, asks for
 * confirmation and then runs the maintenance object's Restore on a worker thread made by
 * QThread::create. While worker_ is non-null, every control is disabled, a second OK does nothing,
 * reject() refuses to close and the destructor waits for the thread. The worker's finished signal
 * brings control back to RestoreEnded on the dialog's thread, which re-enables the controls,
 * reports the outcome and, on success, emits Restored() before accepting.
 */
#include "maint/ui/tdlgrestoredb.h"

#include "common/messages.h"
#include "common/ui/filedialogs.h"
#include "maint/tdatabackupthread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// stat follows symbolic links, so a link to a backup counts; a folder such as the preset backup
// folder, or a missing path, gives false.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

TdlgRestoreDB::TdlgRestoreDB(TDataBackupThread& maintenance, std::string operId, QWidget* parent)
    : QDialog(parent), maintenance_(maintenance), operId_(std::move(operId)) {
    setObjectName("dlgRestoreDB");
    setWindowTitle("数据库恢复");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("导入文件", this);
    label->setObjectName("lblFile");
    edtFile = new QLineEdit(QString::fromStdString(TDataBackupThread::BackupFolder()), this);
    edtFile->setObjectName("edtFile");
    edtFile->setMinimumWidth(360);
    label->setBuddy(edtFile);
    btnBrowse = new QPushButton("...", this);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setAccessibleName("选择文件");
    btnBrowse->setAutoDefault(false);
    btnBrowse->setFixedWidth(btnBrowse->fontMetrics().horizontalAdvance("...") + 24);
    row->addWidget(label);
    row->addWidget(edtFile, 1);
    row->addWidget(btnBrowse);
    layout->addLayout(row);
    lblState = new QLabel(this);
    lblState->setObjectName("lblState");
    layout->addWidget(lblState);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TdlgRestoreDB::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TdlgRestoreDB::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TdlgRestoreDB::BrowseClick);
}

TdlgRestoreDB::~TdlgRestoreDB() {
    // Blocks until a running restore ends, so the worker lambda never uses a destroyed dialog.
    if (worker_ != nullptr) worker_->wait();
}

void TdlgRestoreDB::BrowseClick() {
    const QString file =
        filedialogs::OpenFileName(this, "数据库恢复", edtFile->text(), "*.BAK *.bak (*.BAK *.bak)");
    if (!file.isEmpty()) edtFile->setText(file);
}

void TdlgRestoreDB::btnOKClick() {
    if (worker_ != nullptr) return;
    const std::string file = edtFile->text().trimmed().toStdString();
    // A cleared field or the bare "*.bak" pattern counts as no choice at all.
    if (file.empty() || file == "*.bak") {
        ShowInfo("请先选择导入文件.");
        edtFile->setFocus();
        return;
    }
    // Only a file can be restored from: the preset folder is no backup.
    if (!IsRegularFile(file)) {
        ShowInfo("文件不存在!");
        edtFile->setFocus();
        return;
    }
    if (!ShowConfirm("恢复数据库将用文件\"" + file + "\"中的数据替换现有数据,是否继续?")) return;

    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    edtFile->setEnabled(false);
    btnBrowse->setEnabled(false);
    lblState->setText("正在恢复数据库,请稍候...");
    // Both lambdas hold the shared outcome, so the worker can write it and the finished handler
    // can read it whichever is released last; the write happens before finished is emitted.
    auto outcome = std::make_shared<RestoreOutcome>();
    worker_ = QThread::create([this, file, outcome] { *outcome = maintenance_.Restore(file, operId_); });
    // finished is emitted on the worker thread; with this as context the call is queued to the
    // dialog's thread, so RestoreEnded may touch widgets.
    connect(worker_, &QThread::finished, this, [this, outcome] { RestoreEnded(*outcome); });
    worker_->start();
}

void TdlgRestoreDB::RestoreEnded(const RestoreOutcome& outcome) {
    // deleteLater rather than delete, because this runs inside the thread's own finished signal.
    worker_->deleteLater();
    worker_ = nullptr;
    lblState->clear();
    btnOK->setEnabled(true);
    btnCancel->setEnabled(true);
    edtFile->setEnabled(true);
    btnBrowse->setEnabled(true);
    if (!outcome.Restored()) {
        ShowError(outcome.FailureText());
        return;
    }
    ShowInfo("恢复数据库成功!");
    emit Restored();
    accept();
}

void TdlgRestoreDB::reject() {
    // The restore cannot be stopped halfway; the dialog closes once it has ended.
    if (worker_ != nullptr) return;
    QDialog::reject();
}
