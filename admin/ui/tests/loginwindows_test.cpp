/*
 * Drives the login, handover, lock and change-password windows with real key presses and clicks
 * against the AdminDbTest database, while MessageRecorder collects the boxes they show. The tests
 * check which operator and password end up in the data module and what the login remembers in
 * settings. They also check that the lock yields only to the current operator and that passwords
 * keep their surrounding blanks from the operator manager through login and change.
 */
#include "admin/ui/tdlgchangepwd.h"
#include "admin/ui/tdlgoperatormgr.h"
#include "admin/ui/tdlgsyslock.h"
#include "admin/ui/tfrmhandover.h"
#include "admin/ui/tfrmlogin.h"
#include "testsupport/ui/findcontrol.h"

#include "admin/tests/admintestsupport.h"
#include "common/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using Strings = std::vector<std::string>;

namespace {

class LoginWindows : public AdminDbTest {};

TEST_F(LoginWindows, LoginFillsTheOperatorAndRemembersWhatWasAsked) {
    MessageRecorder messages;
    {
        TFrmLogin login(oper_, module_);
        EXPECT_EQ(login.windowTitle(), "系统登录");
        login.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
        auto* id = Control<QLineEdit>(login, "edtOperID");
        auto* pwd = Control<QLineEdit>(login, "edtPwd");
        // With nothing remembered yet, the id starts as "ipdb" and the password is empty.
        EXPECT_EQ(id->text(), "ipdb");
        EXPECT_EQ(pwd->text(), "") << "nothing remembered: the password starts empty";
        EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(pwd->hasFocus());

        // The id is typed in upper case. The login still succeeds and the module gets the stored
        // "ipdb", but the remembered id is the text as typed, as the second window shows. Enter in
        // the id edit moves focus to the password.
        id->setText("IPDB");
        QTest::keyClick(id, Qt::Key_Return);
        EXPECT_TRUE(pwd->hasFocus());
        QTest::keyClicks(pwd, "nope");
        QTest::keyClick(pwd, Qt::Key_Return);
        EXPECT_EQ(messages.shown, Strings{"info:密码错误,请重新输入密码!"});
        EXPECT_TRUE(login.isVisible());
        pwd->setText("ipdb-pw");
        Control<QCheckBox>(login, "chkSavePwd")->setChecked(true);
        QTest::mouseClick(Control<QPushButton>(login, "bsSkinBtnOK"), Qt::LeftButton);
        EXPECT_EQ(login.result(), QDialog::Accepted);
        EXPECT_FALSE(login.isVisible());
    }
    EXPECT_EQ(module_.CurOperID, "ipdb");
    EXPECT_EQ(module_.CurOperPwd, "ipdb-pw");
    // The saved password is in settings, but not as its plain text.
    EXPECT_EQ(settings::LoginPwd().find("ipdb-pw"), std::string::npos) << "kept scrambled";

    TFrmLogin again(oper_, module_);
    EXPECT_EQ(Control<QLineEdit>(again, "edtOperID")->text(), "IPDB");
    EXPECT_EQ(Control<QLineEdit>(again, "edtPwd")->text(), "ipdb-pw");
    EXPECT_TRUE(Control<QCheckBox>(again, "chkSavePwd")->isChecked());
}

// Four wrong tries in a row close the window rejected, the last box says the tries are used up,
// and no operator is set.
TEST_F(LoginWindows, TheFourthFailureEndsTheLogin) {
    MessageRecorder messages;
    TFrmLogin login(oper_, module_);
    login.show();
    auto* pwd = Control<QLineEdit>(login, "edtPwd");
    for (int n = 0; n < 4; ++n) {
        pwd->setText("wrong");
        QTest::keyClick(pwd, Qt::Key_Return);
    }
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(login.result(), QDialog::Rejected);
    EXPECT_EQ(messages.shown.back(), "info:输入次数已到,退出登录!");
    EXPECT_EQ(module_.CurOperID, "");
}

TEST_F(LoginWindows, TheLockOpensOnlyForTheCurrentPasswordAfterAHandover) {
    AddOperator("cash", "c-pw", "RT002");
    LogInAs("ipdb", "ipdb-pw", "RT001");
    MessageRecorder messages;
    {
        TFrmHandover handover(oper_, module_);
        EXPECT_EQ(handover.windowTitle(), "交班");
        EXPECT_EQ(Control<QLineEdit>(handover, "edtPwd")->text(), "");
        handover.show();
        Control<QLineEdit>(handover, "edtOperID")->setText("cash");
        auto* pwd = Control<QLineEdit>(handover, "edtPwd");
        pwd->setText("c-pw");
        QTest::keyClick(pwd, Qt::Key_Return);
        EXPECT_EQ(handover.result(), QDialog::Accepted);
    }
    EXPECT_EQ(module_.CurOperID, "cash");

    // The lock gets the operator now current after the handover, "cash".
    TdlgSysLock lock(module_, module_.CurOperID);
    EXPECT_EQ(lock.windowTitle(), "系统锁定");
    lock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lock));
    auto* pwd = Control<QLineEdit>(lock, "edtPwd");
    EXPECT_TRUE(pwd->hasFocus());
    EXPECT_EQ(Control<QLineEdit>(lock, "edtOperID")->text(), "cash");
    // Esc, the cancel button, close() and reject() each leave the window open; close() returns
    // false because closeEvent ignores the event.
    QTest::keyClick(&lock, Qt::Key_Escape);
    EXPECT_TRUE(lock.isVisible());
    QTest::mouseClick(Control<QPushButton>(lock, "bsSkinBtnCancel"), Qt::LeftButton);
    EXPECT_TRUE(lock.isVisible());
    EXPECT_FALSE(lock.close());
    EXPECT_TRUE(lock.isVisible());
    lock.reject();
    EXPECT_TRUE(lock.isVisible());
    pwd->setText("ipdb-pw");
    QTest::keyClick(pwd, Qt::Key_Return);
    EXPECT_TRUE(lock.isVisible()) << "the previous operator's password no longer unlocks";
    // The lock's wrong-password message ends with a full stop, unlike the login's.
    EXPECT_EQ(messages.shown, Strings{"info:密码错误,请重新输入密码."});
    pwd->setText("c-pw");
    QTest::mouseClick(Control<QPushButton>(lock, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_FALSE(lock.isVisible());
    EXPECT_TRUE(lock.Unlocked());
}

// A new password and confirmation that differ keep the dialog open; only a matching pair stores
// the new password and closes it.
TEST_F(LoginWindows, ChangePasswordStoresTheNewOneAndClosesOnlyThen) {
    AddOperator("cash", "c-pw", "RT002");
    LogInAs("cash", "c-pw", "RT002");
    MessageRecorder messages;
    TdlgChangePWD dialog(oper_, module_);
    EXPECT_EQ(dialog.windowTitle(), "修改密码");
    dialog.show();
    Control<QLineEdit>(dialog, "edtOldPwd")->setText("c-pw");
    Control<QLineEdit>(dialog, "edtNewPwd")->setText("n1");
    Control<QLineEdit>(dialog, "edtConfirmPwd")->setText("n2");
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    Control<QLineEdit>(dialog, "edtConfirmPwd")->setText("n1");
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(messages.shown, (Strings{"info:新密码输入不一致!", "info:修改密码成功!"}));
    EXPECT_EQ(module_.CurOperPwd, "n1");
}

// A password with blanks around it, set in the operator manager, is the password: the login and
// the change-password window want it exactly so, and the text without its blanks is wrong.
TEST_F(LoginWindows, APasswordIsUsedExactlyAsTypedFromTheManagerToTheLogin) {
    LogInAs("ipdb", "ipdb-pw", "RT001");
    MessageRecorder messages;
    {
        TdlgOperatorMgr manager(oper_, module_);
        manager.show();
        QTest::mouseClick(Control<QPushButton>(manager, "btnAdd"), Qt::LeftButton);
        Control<QLineEdit>(manager, "edtOperID")->setText("till");
        Control<QLineEdit>(manager, "edtPwd")->setText(" t pw ");
        Control<QLineEdit>(manager, "edtConfirmPwd")->setText(" t pw ");
        Control<QComboBox>(manager, "cbOperType")->setCurrentText("收银员");
        QTest::mouseClick(Control<QPushButton>(manager, "btnSave"), Qt::LeftButton);
        // The manager stores a hash, not the typed text.
        ASSERT_TRUE(IsOperatorPasswordHash(Stored("till")));
    }
    // Clearing the module's operator first makes each login start with nobody logged in.
    auto logIn = [this](const char* password) {
        module_.ClearOperator();
        TFrmLogin login(oper_, module_);
        login.show();
        Control<QLineEdit>(login, "edtOperID")->setText("till");
        Control<QLineEdit>(login, "edtPwd")->setText(password);
        QTest::mouseClick(Control<QPushButton>(login, "bsSkinBtnOK"), Qt::LeftButton);
        return login.result() == QDialog::Accepted;
    };
    // The trimmed text is refused, so the blanks were kept when the password was stored.
    EXPECT_FALSE(logIn("t pw"));
    ASSERT_TRUE(logIn(" t pw "));
    EXPECT_EQ(module_.CurOperPwd, " t pw ");

    TdlgChangePWD change(oper_, module_);
    change.show();
    auto changeTo = [&change](const char* old, const char* fresh) {
        Control<QLineEdit>(change, "edtOldPwd")->setText(old);
        Control<QLineEdit>(change, "edtNewPwd")->setText(fresh);
        Control<QLineEdit>(change, "edtConfirmPwd")->setText(fresh);
        QTest::mouseClick(Control<QPushButton>(change, "bsSkinBtnOK"), Qt::LeftButton);
    };
    // An old password without its blanks fails, and the dialog stays open.
    changeTo("t pw", "new ");
    EXPECT_TRUE(change.isVisible());
    changeTo(" t pw ", "new ");
    EXPECT_FALSE(change.isVisible());
    // The first box comes from the failed logIn, the second from the failed change.
    EXPECT_EQ(messages.shown,
              (Strings{"info:密码错误,请重新输入密码!", "info:输入原密码错误!", "info:修改密码成功!"}));
    EXPECT_EQ(module_.CurOperPwd, "new ");
    messages.shown.clear();
    // The trailing blank of the new password is part of it too.
    EXPECT_FALSE(logIn("new"));
    EXPECT_TRUE(logIn("new "));
}

}  // namespace
