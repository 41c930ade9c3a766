/*
 * Builds a four-page settings window over values loaded once from CDesksetSettings and writes each
 * page back through it. Each page fills its fields from values_, and a user edit enables that
 * page's 应用 button; that enabled state is the page's unsaved mark, read by Ok, the Apply handlers
 * and closeEvent. The restore page runs a chain of checks (file present, user confirmation, owner
 * login through ownerCheck_) before it calls restore_. The page builders must run before the
 * constructor's last lines, which reach the buttons they create.
 */
#include "deskset/ui/trgconfig.h"

#include "common/messages.h"
#include "common/scrambler.h"
#include "common/ui/filedialogs.h"
#include "deskset/ui/tdlgownerlogin.h"
#include "maint/ownerlogin.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// A maxLength of 0 or less leaves QLineEdit's own length limit in place.
QLineEdit* Edit(QWidget* page, const char* name, int maxLength = 0) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    edit->setMinimumWidth(220);
    if (maxLength > 0) edit->setMaxLength(maxLength);
    return edit;
}

// The stretch added to the page layout before the row pushes the buttons to the bottom; the one
// inside the row right-aligns them.
void AddButtons(QVBoxLayout* layout, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons) row->addWidget(button);
    layout->addStretch();
    layout->addLayout(row);
}

}  // namespace

// values_ is initialised before any page is built because each builder reads it to fill its
// fields.
Trgconfig::Trgconfig(std::vector<std::string> addresses, Restore restore, QWidget* parent, OwnerCheck ownerCheck)
    : QDialog(parent),
      values_(CDesksetSettings::Load()),
      restore_(std::move(restore)),
      ownerCheck_(std::move(ownerCheck)) {
    setObjectName("rgconfig");
    setWindowTitle("K4200系统配置工具");
    auto* layout = new QVBoxLayout(this);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    layout->addWidget(pcMain);
    pcMain->addTab(DatabasePage(), "数据库参数配置");
    pcMain->addTab(AddressPage(addresses), "IP选择");
    pcMain->addTab(BackupPage(), "备份和清理参数配置");
    pcMain->addTab(RestorePage(), "数据库恢复");
    // The backup page works, but its tab is not offered.
    pcMain->setTabVisible(pcMain->indexOf(bsSkinTSDBBakClearSet), false);
    // Opens on the database page whatever the tab order.
    pcMain->setCurrentWidget(tsDB);
    // An unreadable stored password is reported only here, at opening; SaveDatabase clears the
    // flag once a new password is saved.
    if (values_.passwordUnreadable) ShowError(CDesksetSettings::kUnreadablePasswordText);
    // Nothing differs from the stored values yet, so every page starts unsaved; textEdited and
    // activated fire only on user action, so the setText and setCurrentIndex calls in the builders
    // never enable these buttons.
    btnDApply->setEnabled(false);
    btnIApply->setEnabled(false);
    bsSkinBtnApply->setEnabled(false);
}

QPushButton* Trgconfig::Button(const char* name, const char* caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    return button;
}

QWidget* Trgconfig::DatabasePage() {
    tsDB = new QWidget(this);
    tsDB->setObjectName("tsDB");
    auto* layout = new QVBoxLayout(tsDB);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    edtDB = Edit(tsDB, "edtDB");
    edtUser = Edit(tsDB, "edtUser");
    // The stored password is never shown: the edit starts empty and keeps it unless typed over.
    edtPWD = Edit(tsDB, "edtPWD", static_cast<int>(scrambler::kMaxPlain));
    edtPWD->setEchoMode(QLineEdit::Password);
    // The hint appears only when a password is stored: an empty edit then keeps that password.
    edtPWD->setPlaceholderText(values_.hasPassword ? "不填则保留原密码" : "");
    form->addRow("数据库:", edtDB);
    form->addRow("用户:", edtUser);
    form->addRow("密码:", edtPWD);
    edtDB->setText(Q(values_.database));
    edtUser->setText(Q(values_.user));
    btnDTest = Button("btnDTest", "测试");
    btnDOK = Button("btnDOK", "确定");
    btnDCancel = Button("btnDCancel", "取消");
    btnDApply = Button("btnDApply", "应用");
    AddButtons(layout, {btnDTest, btnDOK, btnDCancel, btnDApply});
    // Any user edit, even one that types back the original text, marks the database page unsaved.
    for (QLineEdit* edit : {edtDB, edtUser, edtPWD})
        connect(edit, &QLineEdit::textEdited, this, [this] { btnDApply->setEnabled(true); });
    connect(btnDTest, &QPushButton::clicked, this, &Trgconfig::btnDTestClick);
    connect(btnDApply, &QPushButton::clicked, this, &Trgconfig::btnDApplyClick);
    // OK saves only when the page has unsaved edits, then closes unless the save refused the
    // values.
    connect(btnDOK, &QPushButton::clicked, this, [this] { Ok(btnDApply, &Trgconfig::btnDApplyClick); });
    // Cancel goes through close(), so closeEvent still offers to save pending database or address
    // edits.
    connect(btnDCancel, &QPushButton::clicked, this, &QDialog::close);
    return tsDB;
}

QWidget* Trgconfig::AddressPage(const std::vector<std::string>& addresses) {
    tsIP = new QWidget(this);
    tsIP->setObjectName("tsIP");
    auto* layout = new QVBoxLayout(tsIP);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    cbIP = new QComboBox(tsIP);
    cbIP->setObjectName("cbIP");
    cbIP->setMinimumWidth(220);
    for (const std::string& address : addresses) cbIP->addItem(Q(address));
    // findText gives -1 when the stored address is not among the offered ones, leaving nothing
    // selected; btnIApplyClick treats that as keeping the stored address.
    cbIP->setCurrentIndex(cbIP->findText(Q(values_.socketIP)));
    form->addRow("IP:", cbIP);
    lblWarning = new QLabel("注：请一定要选择电脑中与设备同一网段的IP！", tsIP);
    lblWarning->setObjectName("lblWarning");
    layout->addWidget(lblWarning);
    btnIOK = Button("btnIOK", "确定");
    btnICancel = Button("btnICancel", "取消");
    btnIApply = Button("btnIApply", "应用");
    AddButtons(layout, {btnIOK, btnICancel, btnIApply});
    // activated fires on every user choice, even when the same item is picked again.
    connect(cbIP, &QComboBox::activated, this, [this] { btnIApply->setEnabled(true); });
    connect(btnIApply, &QPushButton::clicked, this, &Trgconfig::btnIApplyClick);
    connect(btnIOK, &QPushButton::clicked, this, [this] { Ok(btnIApply, &Trgconfig::btnIApplyClick); });
    connect(btnICancel, &QPushButton::clicked, this, &QDialog::close);
    return tsIP;
}

QWidget* Trgconfig::BackupPage() {
    bsSkinTSDBBakClearSet = new QWidget(this);
    bsSkinTSDBBakClearSet->setObjectName("bsSkinTSDBBakClearSet");
    auto* layout = new QVBoxLayout(bsSkinTSDBBakClearSet);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    bsSkinDirEdBackup = Edit(bsSkinTSDBBakClearSet, "bsSkinDirEdBackup");
    // Length caps: interval 3 characters, cycle 2, save duration 6; eventFilter keeps them to
    // digits.
    bsSkinEdBackupInterval = Edit(bsSkinTSDBBakClearSet, "bsSkinEdBackupInterval", 3);
    bsSkinEdBackupCycle = Edit(bsSkinTSDBBakClearSet, "bsSkinEdBackupCycle", 2);
    bsSkinEdSaveDuration = Edit(bsSkinTSDBBakClearSet, "bsSkinEdSaveDuration", 6);
    form->addRow("备份路径", bsSkinDirEdBackup);
    form->addRow("备份时间间隔(天)", bsSkinEdBackupInterval);
    form->addRow("备份周期", bsSkinEdBackupCycle);
    form->addRow("数据保存时长(天)", bsSkinEdSaveDuration);
    bsSkinDirEdBackup->setText(Q(values_.backupPath));
    bsSkinEdBackupInterval->setText(QString::number(values_.backupTimeLong));
    bsSkinEdBackupCycle->setText(QString::number(values_.backupCycle));
    bsSkinEdSaveDuration->setText(QString::number(values_.clearTimeLong));
    bsSkinBtnOK = Button("bsSkinBtnOK", "确定");
    bsSkinBtnCancel = Button("bsSkinBtnCancel", "取消");
    bsSkinBtnApply = Button("bsSkinBtnApply", "应用");
    AddButtons(layout, {bsSkinBtnOK, bsSkinBtnCancel, bsSkinBtnApply});
    for (QLineEdit* edit : {bsSkinDirEdBackup, bsSkinEdBackupInterval, bsSkinEdBackupCycle, bsSkinEdSaveDuration}) {
        connect(edit, &QLineEdit::textEdited, this, [this] { bsSkinBtnApply->setEnabled(true); });
        // The path edit takes free text, so only the three numeric edits get the digit filter.
        if (edit != bsSkinDirEdBackup) edit->installEventFilter(this);
    }
    connect(bsSkinBtnApply, &QPushButton::clicked, this, &Trgconfig::bsSkinBtnApplyClick);
    connect(bsSkinBtnOK, &QPushButton::clicked, this, [this] { Ok(bsSkinBtnApply, &Trgconfig::bsSkinBtnApplyClick); });
    connect(bsSkinBtnCancel, &QPushButton::clicked, this, &QDialog::close);
    return bsSkinTSDBBakClearSet;
}

QWidget* Trgconfig::RestorePage() {
    tsDBRecover = new QWidget(this);
    tsDBRecover->setObjectName("tsDBRecover");
    auto* layout = new QVBoxLayout(tsDBRecover);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("导入文件", tsDBRecover));
    edtFile = Edit(tsDBRecover, "edtFile");
    // Starts with the stored backup path; the browse button passes the current text to the file
    // dialog.
    edtFile->setText(Q(values_.backupPath));
    row->addWidget(edtFile);
    btnFile = new QToolButton(tsDBRecover);
    btnFile->setObjectName("btnFile");
    btnFile->setText("...");
    row->addWidget(btnFile);
    layout->addLayout(row);
    btnDBRecover = Button("btnDBRecover", "确定");
    btnRCancel = Button("btnRCancel", "取消");
    AddButtons(layout, {btnDBRecover, btnRCancel});
    connect(btnFile, &QToolButton::clicked, this, [this] {
        const QString file = filedialogs::OpenFileName(this, "导入文件", edtFile->text(), "*.bak (*.BAK *.bak)");
        // An empty result leaves the edit as it was.
        if (!file.isEmpty()) edtFile->setText(file);
    });
    connect(btnDBRecover, &QPushButton::clicked, this, &Trgconfig::btnDBRecoverClick);
    connect(btnRCancel, &QPushButton::clicked, this, &QDialog::close);
    return tsDBRecover;
}

// Only the three numeric backup edits install this filter. Returning true swallows a key press
// whose text is one printable non-digit character, e.g. 'a' or '-', while '7' passes; Backspace,
// arrows and Ctrl shortcuts carry empty or non-printable text and pass through.
bool Trgconfig::eventFilter(QObject* watched, QEvent* event) {
    // The backup numbers take digits only.
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && text[0].isPrint() && !text[0].isDigit()) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Trgconfig::ShowBackupPage() {
    pcMain->setCurrentWidget(bsSkinTSDBBakClearSet);
}

// Apply handlers disable their button on success and leave it enabled when they refuse values, so
// re-reading it after the save decides the close. Example: a refused database save keeps btnDApply
// enabled and the window open; with nothing edited the save is skipped and the window closes.
void Trgconfig::Ok(QPushButton* apply, void (Trgconfig::*save)()) {
    if (apply->isEnabled()) (this->*save)();
    // A refused value keeps the window open to be mended.
    if (!apply->isEnabled()) close();
}

// Tests a copy of values_, so a test never changes what Apply or close will save; the typed
// password is passed as it stands, empty included.
void Trgconfig::btnDTestClick() {
    DesksetValues values = values_;
    values.database = S(edtDB);
    values.user = S(edtUser);
    if (CDesksetSettings::TestConnection(values, S(edtPWD))) {
        ShowInfo("登录数据库成功！");
    } else {
        ShowError("数据库连接错误!");
    }
}

// The typed database and user enter values_ before the save and stay there even when it is
// refused; a non-empty message means refused and false leaves btnDApply enabled.
bool Trgconfig::SaveDatabase() {
    values_.database = S(edtDB);
    values_.user = S(edtUser);
    const std::string message = CDesksetSettings::SaveDatabase(values_, S(edtPWD));
    if (!message.empty()) {
        ShowError(message);
        return false;
    }
    // Only a non-empty password marks values_ as holding a readable one; the edit is then emptied
    // with the keep-it hint, as the page starts when a password is stored.
    if (!edtPWD->text().isEmpty()) {
        values_.hasPassword = true;
        values_.passwordUnreadable = false;
        edtPWD->clear();
        edtPWD->setPlaceholderText("不填则保留原密码");
    }
    return true;
}

void Trgconfig::btnDApplyClick() {
    if (SaveDatabase()) btnDApply->setEnabled(false);
}

void Trgconfig::btnIApplyClick() {
    // Nothing chosen (the stored address is not among this computer's): the stored one stays.
    if (cbIP->currentIndex() < 0) {
        btnIApply->setEnabled(false);
        return;
    }
    // A failed address save is shown, but the button is disabled either way, so OK on this page
    // always closes.
    const std::string message = CDesksetSettings::SaveSocketIP(cbIP->currentText().toStdString());
    if (!message.empty()) ShowError(message);
    btnIApply->setEnabled(false);
}

// kBackupValueText is shown as information and leaves the Apply button enabled, so OK keeps the
// window open for correction; any other message is shown as an error and, like success, disables
// the button.
void Trgconfig::bsSkinBtnApplyClick() {
    const std::string message = CDesksetSettings::SaveBackup(S(bsSkinDirEdBackup), S(bsSkinEdBackupInterval),
                                                             S(bsSkinEdBackupCycle), S(bsSkinEdSaveDuration));
    if (message == CDesksetSettings::kBackupValueText) {
        ShowInfo(message);
        return;
    }
    if (!message.empty()) ShowError(message);
    bsSkinBtnApply->setEnabled(false);
}

void Trgconfig::btnDBRecoverClick() {
    // Trimming makes a path of only spaces count as empty.
    const std::string file = edtFile->text().trimmed().toStdString();
    // The bare pattern "*.bak" counts as no file chosen.
    if (file.empty() || file == "*.bak") {
        ShowInfo("请先选择导入文件.");
        edtFile->setFocus();
        return;
    }
    // A directory or a missing path is refused here.
    if (!std::filesystem::is_regular_file(file)) {
        ShowInfo("文件不存在!");
        edtFile->setFocus();
        return;
    }
    // Order: confirmation, owner login, owner check; cancelling or failing any step returns with
    // nothing replaced.
    if (!ShowConfirm("恢复数据库将用文件\"" + file + "\"中的数据替换现有数据,是否继续?")) return;
    // The shop's data is the owner's: whoever sits at this computer proves to be one first.
    TdlgOwnerLogin owner(this);
    if (owner.exec() != QDialog::Accepted) return;
    // Without an ownerCheck_ the restore is refused with kOwnerOnlyText. The check gets the
    // database name as typed on the first page, not the saved one.
    const std::string refused =
        ownerCheck_ ? ownerCheck_(S(edtDB), owner.Id(), owner.Password()) : std::string(kOwnerOnlyText);
    if (!refused.empty()) {
        ShowError(refused);
        return;
    }
    // The same typed database name goes to restore_; with no restore_ a default RestoreOutcome is
    // reported through the same two branches.
    const RestoreOutcome outcome = restore_ ? restore_(file, S(edtDB)) : RestoreOutcome();
    if (outcome.Restored()) {
        ShowInfo("数据库恢复成功！");
    } else {
        ShowError(outcome.FailureText());
    }
}

void Trgconfig::closeEvent(QCloseEvent* event) {
    // Only pending database or address edits prompt; backup edits alone do not. closingSaved_ is
    // set and never cleared, so after one accepted prompt later closes never ask again.
    if (!closingSaved_ && (btnDApply->isEnabled() || btnIApply->isEnabled()) && ShowConfirm("是否保存配置?")) {
        closingSaved_ = true;
        if (btnDApply->isEnabled()) btnDApplyClick();
        // The address handler returns early when nothing is selected; the backup values are saved
        // even if untouched.
        btnIApplyClick();
        bsSkinBtnApplyClick();
    }
    // The close is accepted whatever the saves report.
    event->accept();
}
