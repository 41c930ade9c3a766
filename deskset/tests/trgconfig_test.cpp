/*
 * Drives the Trgconfig window through its named controls against the private settings store. The
 * tests cover the defaults and the address page, the save question on close, the backup page's
 * checks, the file and question steps before a restore, the owner login a restore demands, and the
 * read-only file dialog. Recorders answer the message boxes and log each text with its kind.
 * OwnerLogsIn fills the login dialog from a timer, because that dialog is modal and blocks the
 * click that opens it.
 */
#include "deskset/ui/trgconfig.h"
#include "testsupport/ui/findcontrol.h"

#include "common/operatorpassword.h"
#include "deskset/tests/desksettestsupport.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/ui/filedialogprobe.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <tuple>

using Strings = std::vector<std::string>;

namespace {

class DesksetWindow : public DesksetStoreTest {
protected:
    // Answers the owner's login that the restore asks for next.
    static void OwnerLogsIn(const std::string& id, const std::string& password) {
        // The timer lives on the heap and polls every 10 ms because the click that opens the login
        // does not return until the login closes; once it has answered, it stops and deletes
        // itself.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, id, password] {
            QWidget* modal = QApplication::activeModalWidget();
            // Ticks are ignored while no modal is up or while a different one, such as a question,
            // is shown.
            if (modal == nullptr || modal->objectName() != "dlgOwnerLogin") return;
            timer->stop();
            timer->deleteLater();
            Control<QLineEdit>(*modal, "edtUserID")->setText(QString::fromStdString(id));
            Control<QLineEdit>(*modal, "edtPassword")->setText(QString::fromStdString(password));
            QTest::mouseClick(Control<QPushButton>(*modal, "btnOK"), Qt::LeftButton);
        });
        timer->start();
    }
};

TEST_F(DesksetWindow, TheDefaultsOfANewShopAndItsAddressChosen) {
    MakeKeys();
    MessageRecorder messages;
    // The window gets two addresses and no restore function; the keys exist but hold no values.
    Trgconfig window({"10.1.0.2", "10.2.0.2"}, nullptr);
    EXPECT_EQ(window.windowTitle(), "K4200系统配置工具");
    auto* tabs = Control<QTabWidget>(window, "pcMain");
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tsDB");
    // The backup tab starts hidden.
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(window.findChild<QWidget*>("bsSkinTSDBBakClearSet"))));
    EXPECT_EQ(Control<QLineEdit>(window, "edtUser")->text(), "root");
    EXPECT_EQ(Control<QLineEdit>(window, "edtDB")->text(), "ipdb");
    auto* password = Control<QLineEdit>(window, "edtPWD");
    EXPECT_EQ(password->text(), "");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    auto* address = Control<QComboBox>(window, "cbIP");
    EXPECT_EQ(address->currentIndex(), -1) << "no address equals 0.0.0.0";
    for (const char* apply : {"btnDApply", "btnIApply", "bsSkinBtnApply"})
        EXPECT_FALSE(Control<QPushButton>(window, apply)->isEnabled()) << apply;

    window.show();
    tabs->setCurrentWidget(window.findChild<QWidget*>("tsIP"));
    address->setCurrentIndex(1);
    // activated is emitted by hand because setCurrentIndex does not emit it, and the Apply button
    // is expected to be enabled only after it.
    emit address->activated(1);
    EXPECT_TRUE(Control<QPushButton>(window, "btnIApply")->isEnabled());
    // OK saves and closes: the window hides, and the second address is stored.
    QTest::mouseClick(Control<QPushButton>(window, "btnIOK"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(settings::SocketIP(), "10.2.0.2");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DesksetWindow, ClosingWithChangesAsksAndSavesEveryPageButNeverShowsThePassword) {
    MakeKeys();
    {
        CConfig db;
        ASSERT_EQ(db.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
        // The store gets an unreadable password plus a non-default host and port, which the save
        // must carry over unchanged.
        ASSERT_EQ(db.WriteString("Password", "!!not scrambled!!"), 1);
        ASSERT_EQ(db.WriteString("Host", "db.shop"), 1);
        ASSERT_EQ(db.WriteInt("Port", 3307), 1);
    }
    ASSERT_TRUE(settings::SetSocketIP("127.0.0.1"));
    YesRecorder messages;
    Trgconfig window({"10.1.0.2"}, nullptr);
    // The unreadable password is reported once, while the window is built.
    EXPECT_EQ(messages.shown, Strings{"error:密码解密错误!"});
    window.show();
    auto* user = Control<QLineEdit>(window, "edtUser");
    user->clear();
    QTest::keyClicks(user, "shop");
    EXPECT_TRUE(Control<QPushButton>(window, "btnDApply")->isEnabled());
    window.close();
    // YesRecorder answers the question with yes, so every page is written.
    EXPECT_EQ(messages.shown.back(), "confirm:是否保存配置?");
    EXPECT_EQ(DbValue("UserName"), "shop");
    EXPECT_EQ(DbValue("Host"), "db.shop");
    EXPECT_EQ(DbNumber("Port"), 3307);
    EXPECT_EQ(DbValue("Password"), "!!not scrambled!!");
    EXPECT_EQ(settings::SocketIP(), "127.0.0.1") << "no address chosen: the stored one stays";
    EXPECT_EQ(DbNumber("DBBackupCycle"), 7) << "the backup values are written as shown";
}

TEST_F(DesksetWindow, TheBackupPageRefusesZeroAndTheRestoreNeedsAFile) {
    MakeKeys();
    MessageRecorder messages;
    std::vector<std::string> restored;
    // This restore function records each call and treats any file whose name contains "bad" as not
    // a backup; the owner check passed last accepts anyone.
    Trgconfig window(
        {},
        [&restored](const std::string& file, const std::string& database) {
            restored.push_back(database + ":" + file);
            RestoreOutcome outcome;
            outcome.result = file.find("bad") == std::string::npos ? RestoreOutcome::Result::Restored
                                                                   : RestoreOutcome::Result::NotABackup;
            return outcome;
        },
        nullptr, [](const std::string&, const std::string&, const std::string&) { return std::string(); });
    window.show();
    window.ShowBackupPage();
    auto* keep = Control<QLineEdit>(window, "bsSkinEdSaveDuration");
    keep->clear();
    // The field takes digits only, so "0x" ends as "0".
    QTest::keyClicks(keep, "0x");
    EXPECT_EQ(keep->text(), "0") << "digits only";
    QTest::mouseClick(Control<QPushButton>(window, "bsSkinBtnApply"), Qt::LeftButton);
    EXPECT_EQ(messages.shown, Strings{"info:备份和清理参数必须是大于0的整数!"});
    // -1 shows that the refused value was never written.
    EXPECT_EQ(DbNumber("DBClearTimeLong"), -1);
    keep->setText("7");
    QTest::mouseClick(Control<QPushButton>(window, "bsSkinBtnApply"), Qt::LeftButton);
    EXPECT_EQ(DbNumber("DBClearTimeLong"), 7);

    auto* file = Control<QLineEdit>(window, "edtFile");
    // Empty, blank and wildcard text all count as no file chosen.
    for (const char* text : {"", "  ", "*.bak"}) {
        file->setText(text);
        QTest::mouseClick(Control<QPushButton>(window, "btnDBRecover"), Qt::LeftButton);
    }
    EXPECT_TRUE(restored.empty());
    EXPECT_EQ(messages.shown.back(), "info:请先选择导入文件.");
    file->setText((dir_ / "missing.bak").c_str());
    QTest::mouseClick(Control<QPushButton>(window, "btnDBRecover"), Qt::LeftButton);
    EXPECT_EQ(messages.shown.back(), "info:文件不存在!");
    // The temporary folder exists but is not a file.
    file->setText(dir_.Path().c_str());
    QTest::mouseClick(Control<QPushButton>(window, "btnDBRecover"), Qt::LeftButton);
    EXPECT_EQ(messages.shown.back(), "info:文件不存在!") << "a folder is no backup";
    EXPECT_TRUE(restored.empty());

    testsupport::WriteFile(dir_ / "ipdb1.bak", "select 1;");
    testsupport::WriteFile(dir_ / "bad.bak", "not sql");
    // Surrounding spaces are trimmed before the file is looked up, as the recorded path below
    // shows.
    file->setText(QString::fromStdString(" " + (dir_ / "ipdb1.bak") + " "));
    QTest::mouseClick(Control<QPushButton>(window, "btnDBRecover"), Qt::LeftButton);
    EXPECT_TRUE(restored.empty()) << "No to the question restores nothing";
    YesRecorder yes;
    // Each restore asks for confirmation and then for an owner login; the recorder says yes, and
    // the timer answers the login.
    OwnerLogsIn("ipdb", "pw");
    QTest::mouseClick(Control<QPushButton>(window, "btnDBRecover"), Qt::LeftButton);
    file->setText(QString::fromStdString(dir_ / "bad.bak"));
    OwnerLogsIn("ipdb", "pw");
    QTest::mouseClick(Control<QPushButton>(window, "btnDBRecover"), Qt::LeftButton);
    // The database name comes from the database page, which shows ipdb by default.
    EXPECT_EQ(restored, (Strings{"ipdb:" + (dir_ / "ipdb1.bak"), "ipdb:" + (dir_ / "bad.bak")}));
    EXPECT_EQ(yes.shown, (Strings{"confirm:恢复数据库将用文件\"" + (dir_ / "ipdb1.bak") + "\"中的数据替换现有数据,是否继续?",
                                  "info:数据库恢复成功！",
                                  "confirm:恢复数据库将用文件\"" + (dir_ / "bad.bak") + "\"中的数据替换现有数据,是否继续?",
                                  "error:恢复数据库失败!\n所选文件不是完整的数据库备份文件,现有数据没有任何改动。"}));
}

// Only an owner replaces the shop's data: the operator and password are checked as the login
// checks them, against the database the tool restores into.
TEST_F(DesksetWindow, TheRestoreAsksForAnOwnersLoginFirst) {
    storetest::TestDatabase db;
    const database_param param = db.Param();
    MakeKeysFor(param.user, param.unix_socket, db.Name());
    // Only Boss's right is accepted as owner below; the passwords are stored hashed, as the login
    // stores them.
    for (const auto& [id, password, right] : {std::tuple{"Boss", " own er ", "RT001"}, std::tuple{"cash", "cash-pw", "RT002"}})
        ASSERT_TRUE(db.Exec(std::string("insert tbl_sys_user(user_id,passwd,user_autho) values('") + id + "','" +
                            HashOperatorPassword(password) + "','" + right + "')"));
    testsupport::WriteFile(dir_ / "ipdb1.bak", "-- MariaDB dump 10.19\n--\ncreate table restored (a int);\n"
                                               "-- Dump completed on 2026-12-01  2:00:00\n");
    Trgconfig window({}, CDesksetSettings::Restore);
    window.show();
    Control<QLineEdit>(window, "edtDB")->setText(QString::fromStdString(db.Name()));
    Control<QLineEdit>(window, "edtFile")->setText(QString::fromStdString(dir_ / "ipdb1.bak"));
    YesRecorder yes;
    // The attempts run in order: a non-owner, a password missing its spaces, an unknown operator,
    // and then the owner with the id in other case and padded with spaces, which succeeds.
    const struct {
        const char* id;
        const char* password;
        const char* shown;
    } attempts[] = {
        {"cash", "cash-pw", "error:只有店主才能进行此操作,请由店主输入操作员和密码!"},
        {"boss", "own er", "error:密码错误,请重新输入密码!"},
        {"nobody", "x", "error:操作员不存在,请重新输入!"},
        {"  boss ", " own er ", "info:数据库恢复成功！"},
    };
    for (const auto& attempt : attempts) {
        // This is checked before every attempt, so a refused login must not restore anything.
        EXPECT_EQ(db.Scalar("select count(*) from information_schema.tables where table_schema='" + db.Name() +
                            "' and table_name='restored'"),
                  "0")
            << "nothing restored before " << attempt.id;
        OwnerLogsIn(attempt.id, attempt.password);
        QTest::mouseClick(Control<QPushButton>(window, "btnDBRecover"), Qt::LeftButton);
        EXPECT_EQ(yes.shown.back(), attempt.shown) << attempt.id;
    }
    EXPECT_EQ(db.Scalar("select count(*) from information_schema.tables where table_schema='" + db.Name() +
                        "' and table_name='restored'"),
              "1");
}

// The backup to restore is chosen in a dialog that cannot rename or delete the files it lists.
TEST_F(DesksetWindow, TheBackupIsChosenInAReadOnlyFileDialog) {
    MakeKeys();
    testsupport::WriteFile(dir_ / "ipdb1.bak", "select 1;");
    MessageRecorder messages;
    // No addresses and an empty restore function are given; only the dialog is under test.
    Trgconfig window({}, {});
    window.show();
    auto* pages = Control<QTabWidget>(window, "pcMain");
    pages->setCurrentWidget(Control<QWidget>(window, "tsDBRecover"));
    Control<QLineEdit>(window, "edtFile")->setText(QString::fromStdString(dir_.Path()));
    SeenFileDialog seen;
    // The probe catches the next file dialog, records how it was set up and chooses ipdb1.bak in
    // it, so no user is needed.
    ProbeNextFileDialog(seen, [this](QFileDialog& files) {
        ChooseFile(files, QString::fromStdString(dir_ / "ipdb1.bak"));
    });
    QTest::mouseClick(Control<QToolButton>(window, "btnFile"), Qt::LeftButton);
    ASSERT_EQ(seen.opened, "QFileDialog");
    EXPECT_TRUE(seen.readOnly) << "its context menu could rename or delete the backups";
    EXPECT_EQ(seen.caption, "导入文件");
    EXPECT_EQ(seen.filters, QStringList{"*.bak (*.BAK *.bak)"});
    // The dialog starts in the folder given in the file field.
    EXPECT_EQ(seen.folder.toStdString(), dir_.Path());
    EXPECT_EQ(Control<QLineEdit>(window, "edtFile")->text().toStdString(), dir_ / "ipdb1.bak");
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
