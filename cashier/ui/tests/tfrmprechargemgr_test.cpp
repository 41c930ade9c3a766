/*
 * Tests the prepaid-deposit window on a test database with two phones, one of them already holding
 * a prepaid record. The fixture builds the window as a member on its CDBOper, recording monitor
 * and module, and the tests type into its fields and press its buttons by object name. They check
 * the balance shown, the pay record and system log rows written, the port calls recorded when a
 * booth is online, and the messages that refuse a bad amount.
 */
#include "cashier/ui/tfrmprechargemgr.h"

#include "cashier/tests/recordingportmonitor.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using storetest::Rows;
using storetest::TestDatabase;
using Strings = std::vector<std::string>;

namespace {

// Handed to CDBOper as its service starter; the test database answers, so any call fails the test.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// Phone 7 on port 2 of box B1 (online) with 50.00 prepaid, phone 8 on box B2 without.
class PreChargeWindow : public ::testing::Test {
protected:
    // window_ is a member built before SetUp runs, so these rows are inserted after the window
    // exists.
    void SetUp() override {
        ASSERT_TRUE(db_.Exec(
            "insert into tbl_phone (phone_id,eia_name,port_no) values (7,'B1',2),(8,'B2',0);"
            "insert into tbl_pay_record (user_csn,user_id,phone_id,imprest_fee,oper_date,oper_mode) values "
            "('op2024050100001','op',7,5000,'2024-05-01 08:00:00','CZ002')"));
        // Only box B1 is reported online: a deposit for phone 7 opens its port, while phone 8 on
        // B2 records no call.
        monitor_.online = {"B1"};
    }

    template <class T>
    T* Control(const char* name) {
        T* control = window_.findChild<T*>(name);
        EXPECT_NE(control, nullptr) << "no control " << name;
        return control;
    }
    QString Text(const char* name) { return Control<QLineEdit>(name)->text(); }
    void Click(const char* name) { QTest::mouseClick(Control<QPushButton>(name), Qt::LeftButton); }

    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    MessageRecorder messages_;
    RecordingPortMonitor monitor_;
    // Operator op; a later step changes CurOperID and expects the refund to be logged under the
    // new id.
    TDataModuleMgr module_ = [] {
        TDataModuleMgr module;
        module.CurOperID = "op";
        return module;
    }();
    // Declared last, so the database, monitor and module it is built on exist first.
    TFrmPreChargeMgr window_{oper_, &monitor_, module_};
};

TEST_F(PreChargeWindow, ATilesPhoneTakesDepositsAndRefunds) {
    window_.SetPhone(7);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    EXPECT_EQ(window_.windowTitle(), "预存款管理");
    const std::pair<const char*, const char*> labels[] = {{"bsSkinStdLblPortID", "edtPortID"},
                                                          {"bsSkinStdLblPreCharge", "edtBalance"},
                                                          {"bsSkinStdLblAgentPreCharge", "edtMoney"}};
    for (const auto& [label, edit] : labels)
        EXPECT_EQ(Control<QLabel>(label)->buddy(), Control<QLineEdit>(edit));
    EXPECT_EQ(Text("edtPortID"), "7");
    EXPECT_EQ(Text("edtBalance"), "50.00");
    EXPECT_FALSE(Control<QLineEdit>("edtBalance")->isEnabled());
    EXPECT_EQ(Text("edtMoney"), "0.00");
    EXPECT_TRUE(Control<QLineEdit>("edtMoney")->hasFocus());

    // Letters never reach the amount; Enter moves on to the deposit button.
    auto* money = Control<QLineEdit>("edtMoney");
    money->clear();
    // x and - are dropped by the field, leaving 4.35.
    QTest::keyClicks(money, "4x.3-5");
    EXPECT_EQ(money->text(), "4.35");
    QTest::keyClick(money, Qt::Key_Return);
    EXPECT_TRUE(Control<QPushButton>("bsSkinBtnAddPreCharge")->hasFocus());
    Click("bsSkinBtnAddPreCharge");
    EXPECT_EQ(Text("edtBalance"), "54.35");
    EXPECT_EQ(Text("edtMoney"), "0.00");
    // 50.00 + 4.35 = 54.35, kept as 5435 fen in the phone's one pay record, whose mode becomes
    // CZ003.
    EXPECT_EQ(db_.Query("select user_csn,imprest_fee,oper_mode from tbl_pay_record"),
              (Rows{{"op2024050100001", "5435", "CZ003"}}));
    EXPECT_EQ(monitor_.calls, Strings{"port B1 2 open"});

    // Another cashier took over meanwhile: the refund is his.
    module_.CurOperID = "op2";
    money->setText("54.35");
    // Refunding the whole 54.35 brings the balance to 0.00 and logs CZ004 under op2; no port call
    // follows.
    Click("bsSkinBtnReducePreCharge");
    EXPECT_EQ(Text("edtBalance"), "0.00");
    EXPECT_EQ(db_.Scalar("select oper_mode from tbl_pay_record"), "CZ004");
    EXPECT_EQ(monitor_.calls.size(), 1u) << "a full refund leaves the booth locked as it is";
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_EQ(db_.Scalar("select group_concat(oper_type,':',user_id order by oper_type) from tbl_sys_log"),
              "CZ002:op,CZ004:op2");
}

TEST_F(PreChargeWindow, ATypedPhoneIsLookedUpAndARefusedAmountChangesNothing) {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    auto* phone = Control<QLineEdit>("edtPortID");
    auto* money = Control<QLineEdit>("edtMoney");
    EXPECT_TRUE(phone->hasFocus());
    EXPECT_EQ(Text("edtBalance"), "0.00");

    // The phone field takes digits only: 9a9 becomes 99.
    QTest::keyClicks(phone, "9a9");
    EXPECT_EQ(phone->text(), "99");
    QTest::keyClick(phone, Qt::Key_Return);
    EXPECT_FALSE(Control<QPushButton>("bsSkinBtnAddPreCharge")->isEnabled()) << "no booth phone 99";
    EXPECT_FALSE(Control<QPushButton>("bsSkinBtnReducePreCharge")->isEnabled());

    phone->setFocus();
    phone->setText("7");
    QTest::keyClick(phone, Qt::Key_Return);
    EXPECT_TRUE(money->hasFocus());
    EXPECT_TRUE(Control<QPushButton>("bsSkinBtnAddPreCharge")->isEnabled());
    EXPECT_EQ(Text("edtBalance"), "50.00");

    // Leaving the phone field unchanged keeps the amount typed.
    phone->setFocus();
    // 1.234 is refused as an amount; the message leaves the focus on the amount and the balance
    // unchanged.
    money->setText("1.234");
    money->setFocus();
    EXPECT_EQ(money->text(), "1.234");
    Click("bsSkinBtnAddPreCharge");
    EXPECT_EQ(messages_.shown, Strings{"info:预存款输入为非法浮点数,请重新输入!"});
    EXPECT_TRUE(money->hasFocus());
    EXPECT_EQ(Text("edtBalance"), "50.00");
    // 60 is more than the 50.00 prepaid, so the refund is refused; neither attempt touches the
    // record or the log.
    money->setText("60");
    Click("bsSkinBtnReducePreCharge");
    EXPECT_EQ(messages_.shown.back(), "info:退回的预存款不能大于预存的预存款!");
    EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record"), "5000");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_log"), "0");

    // Another phone typed and the button pressed at once: that phone is charged.
    phone->setText("8");
    money->setText("3");
    Click("bsSkinBtnAddPreCharge");
    EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record where phone_id=8"), "300");
    EXPECT_EQ(Text("edtBalance"), "3.00");
    EXPECT_TRUE(monitor_.calls.empty()) << "box B2 is offline";
}

}  // namespace
