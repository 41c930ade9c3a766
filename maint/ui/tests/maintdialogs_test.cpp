// The restore and error report dialogs, driven by object name as the operator would.
#include "maint/tdatabackupthread.h"
#include "maint/tests/maintdbtest.h"
#include "maint/ui/tdlgrestoredb.h"
#include "maint/ui/tdlgsendmail.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/ui/filedialogprobe.h"
#include "testsupport/ui/findcontrol.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

namespace {

// Records each confirmation like MessageRecorder but always answers yes, so the restore really
// runs; a plain MessageRecorder answers no, as the first test's unchanged 'kept' count shows.
class YesToEverything : public MessageRecorder {
public:
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return true;
    }
};

class RestoreDialog : public MaintDbTest {
protected:
    void SetUp() override {
        MaintDbTest::SetUp();
        ASSERT_TRUE(settings::SetDBLoginOn(false));
        ASSERT_TRUE(
            db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('kept','x','RT001')"));
        thread_ = std::make_unique<TDataBackupThread>([] { return std::string("ipdb"); });
        // The backup taken here still holds the 'kept' user, which is deleted right after; Kept()
        // returning 1 later is the sign that a restore from that backup happened.
        thread_->Execute("ipdb", std::time(nullptr));
        ASSERT_TRUE(db_.Exec("delete from tbl_sys_user where user_id='kept'"));
    }
    // count(*) comes back as text, hence the string comparisons.
    std::string Kept() { return db_.Scalar("select count(*) from tbl_sys_user where user_id='kept'"); }
    // Types the file and presses Enter, then waits for a restore to end.
    void Choose(TdlgRestoreDB& dialog, const std::string& file) {
        auto* edit = Control<QLineEdit>(dialog, "edtFile");
        edit->setText(QString::fromStdString(file));
        // Return activates the default OK button, so this goes through btnOKClick as a click
        // would; the wait ends at once when the dialog refused to start a restore.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Restoring(); }, 60000));
    }

    std::unique_ptr<TDataBackupThread> thread_;
};

TEST_F(RestoreDialog, OnlyAChosenFileIsRestoredAndOnlyAfterYes) {
    TdlgRestoreDB dialog(*thread_, "ipdb");
    EXPECT_EQ(dialog.windowTitle(), "数据库恢复");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(Control<QLineEdit>(dialog, "edtFile")->text().toStdString(), Backup())
        << "preset with the backup folder";

    MessageRecorder no;
    // Empty and the bare pattern give the "choose a file" prompt; the preset backup folder exists
    // but is no regular file, so it gives "file does not exist".
    for (const std::string& text : {std::string(""), std::string("*.bak"), Backup()}) Choose(dialog, text);
    Choose(dialog, BackupFile(1));
    EXPECT_EQ(no.shown,
              (Strings{"info:请先选择导入文件.", "info:请先选择导入文件.", "info:文件不存在!",
                       "confirm:恢复数据库将用文件\"" + BackupFile(1) + "\"中的数据替换现有数据,是否继续?"}));
    EXPECT_EQ(Kept(), "0") << "No changes nothing";
    // Answering no leaves no CM008 row, so nothing was logged as attempted.
    EXPECT_EQ(LogMemos("CM008"), Strings{});
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(RestoreDialog, YesRestoresTellsTheOutcomeAndAsksForAReload) {
    TdlgRestoreDB dialog(*thread_, "ipdb");
    QSignalSpy restored(&dialog, &TdlgRestoreDB::Restored);
    dialog.show();
    YesToEverything yes;
    const std::string notSql = dir_ / "notes.bak";
    WriteFile(notSql, "no dump at all\n");
    Choose(dialog, notSql);
    EXPECT_EQ(yes.shown.back(), "error:恢复数据库失败!\n所选文件不是完整的数据库备份文件,现有数据没有任何改动。")
        << "the outcome says that nothing was changed";
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(restored.count(), 0);
    // A failed restore is still logged under CM008.
    EXPECT_EQ(LogMemos("CM008"), Strings{"恢复数据库失败!"});

    Choose(dialog, BackupFile(1));
    EXPECT_EQ(yes.shown.back(), "info:恢复数据库成功!");
    // The 'kept' user is back, so the data came from BackupFile(1).
    EXPECT_EQ(Kept(), "1");
    EXPECT_EQ(restored.count(), 1);
    // Success closes the dialog through accept(), after Restored() was emitted.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The restored log is the backup's, followed by this restore's row.
    EXPECT_EQ(LogMemos("CM008"), Strings{"恢复数据库成功!"});
}

// The backup is chosen in a dialog that cannot rename or delete the backups it lists.
TEST_F(RestoreDialog, TheBackupIsChosenInAReadOnlyFileDialog) {
    TdlgRestoreDB dialog(*thread_, "ipdb");
    dialog.show();
    SeenFileDialog seen;
    // The probe catches the next file dialog that the browse button opens and picks the backup in
    // it, so the click returns without an operator.
    ProbeNextFileDialog(seen, [this](QFileDialog& files) {
        ChooseFile(files, QString::fromStdString(BackupFile(1)));
    });
    QTest::mouseClick(Control<QPushButton>(dialog, "btnBrowse"), Qt::LeftButton);
    ASSERT_EQ(seen.opened, "QFileDialog");
    EXPECT_TRUE(seen.readOnly) << "its context menu could rename or delete the backups";
    EXPECT_EQ(seen.caption, "数据库恢复");
    EXPECT_EQ(seen.filters, QStringList{"*.BAK *.bak (*.BAK *.bak)"});
    // The dialog's folder lacks the trailing slash that Backup() carries.
    EXPECT_EQ(seen.folder.toStdString() + "/", Backup());
    EXPECT_EQ(Control<QLineEdit>(dialog, "edtFile")->text().toStdString(), BackupFile(1));
}

TEST(SendMailDialog, AskForAnAddressUntilOneIsTyped) {
    MessageRecorder messages;
    TdlgSendMail dialog;
    EXPECT_EQ(dialog.windowTitle(), "发送错误报告");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* address = Control<QComboBox>(dialog, "cbEMAIL");
    EXPECT_TRUE(address->isEditable());
    EXPECT_EQ(address->currentText(), TdlgSendMail::kSupportAddress);
    // Whitespace alone trims to empty, so Send refuses and puts the focus back on the box.
    address->setEditText("  ");
    QTest::mouseClick(Control<QPushButton>(dialog, "btnSend"), Qt::LeftButton);
    EXPECT_EQ(messages.shown, Strings{"info:邮箱地址不能为空!"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(address->hasFocus());

    // Recipient() drops the surrounding spaces.
    address->setEditText(" li@shop.test ");
    QTest::mouseClick(Control<QPushButton>(dialog, "btnSend"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Recipient(), "li@shop.test");

    TdlgSendMail cancelled;
    cancelled.show();
    // Cancel goes through reject, giving Rejected.
    QTest::mouseClick(Control<QPushButton>(cancelled, "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

}  // namespace
