/*
 * Tests CPreChargeMgrCore, the deposit and refund logic of a booth's prepaid balance. It runs
 * against a test database and a RecordingPortMonitor that lists the port commands sent. Deposits
 * add to the phone's open pay record or open a new one, refunds reduce it and close it at zero,
 * and each operation writes one tbl_sys_log row. Booths are unlocked only on an online box and
 * only while money is left. Other cases check amount limits and parsing. A SocketRelay between
 * client and server loses one answer to show that a lost answer is either found committed or
 * leaves nothing written.
 */
#include "cashier/cprechargemgrcore.h"

#include "cashier/tests/cashiertestsupport.h"
#include "cashier/tests/recordingportmonitor.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/socketrelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using storetest::Rows;
using storetest::TestDatabase;
using Outcome = CPreChargeMgrCore::Outcome;
using Strings = std::vector<std::string>;

namespace {

// The same guard as the other database tests: a restart of the service fails the test.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// Booth phone 7 on port 2 of box "O'Brien 1" (online), phone 8 on port 3 of box "B2" (offline).
class PreCharge : public ::testing::Test {
protected:
    // The box name carries a quote, doubled in SQL, so every statement that names it must escape
    // it. Only O'Brien 1 is online.
    void SetUp() override {
        ASSERT_TRUE(db_.Exec(
            "insert into tbl_phone (phone_id,eia_name,port_no) values (7,'O''Brien 1',2),(8,'B2',3)"));
        monitor_.online = {"O'Brien 1"};
    }

    // Ordered by oper_date, then serial, so the expected rows have a fixed order.
    Rows PayRows(int phoneId) {
        return db_.Query("select user_csn,user_id,imprest_fee,oper_mode from tbl_pay_record where phone_id=" +
                         std::to_string(phoneId) + " order by oper_date, user_csn");
    }
    // The log rows in no particular order (several are written within one second).
    Rows LogRows() {
        Rows rows = db_.Query("select user_id,oper_type,memo from tbl_sys_log");
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Sorts expected rows the same way LogRows sorts the actual ones.
    static Rows Sorted(Rows rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    RecordingPortMonitor monitor_;
    CPreChargeMgrCore core_{oper_, &monitor_};
};

TEST_F(PreCharge, DepositsKeepTheOpenRowUntilItIsClosedThenOpenANewOne) {
    const std::string day = TodayDigits();
    // SetPhone returns 1 for a phone it finds and loads the phone's box and port.
    ASSERT_EQ(core_.SetPhone("7"), 1);
    EXPECT_EQ(core_.EiaName(), "O'Brien 1");
    EXPECT_EQ(core_.PortNo(), 2);

    // The first deposit opens a row with serial operator + day + 00001 and mode CZ002, and logs
    // type CZ001.
    ASSERT_EQ(core_.AddPreCharge("10", "7", "op1"), Outcome::kDone);
    const std::string first = "op1" + day + "00001";
    EXPECT_EQ(core_.Serial(), first);
    EXPECT_EQ(core_.Balance(), Money::Fen(1000));
    EXPECT_EQ(PayRows(7), (Rows{{first, "op1", "1000", "CZ002"}}));

    // Another operator adds to the same row: serial and owner stay.
    ASSERT_EQ(core_.AddPreCharge("2.5", "7", "op2"), Outcome::kDone);
    EXPECT_EQ(core_.Serial(), first);
    EXPECT_EQ(core_.Balance(), Money::Fen(1250));
    // Adding to an open row switches its mode to CZ003 and logs CZ002: 10 + 2.5 yuan gives 1250
    // fen.
    EXPECT_EQ(PayRows(7), (Rows{{first, "op1", "1250", "CZ003"}}));

    // A settlement closes the row; the next deposit opens a new one.
    ASSERT_TRUE(db_.Exec("update tbl_pay_record set oper_mode='CZ006', oper_date='2000-01-01 00:00:00'"));
    ASSERT_EQ(core_.ReadBalance(), Money());
    ASSERT_EQ(core_.AddPreCharge("0.07", "7", "op2"), Outcome::kDone);
    // op2 has no serial today, so the new row starts at 00001 under op2.
    const std::string second = "op2" + day + "00001";
    EXPECT_EQ(core_.Serial(), second);
    EXPECT_EQ(core_.Balance(), Money::Fen(7));
    EXPECT_EQ(PayRows(7), (Rows{{first, "op1", "1250", "CZ006"}, {second, "op2", "7", "CZ002"}}));
    // Every other money field of a new balance row is 0.
    EXPECT_EQ(db_.Query("select total_fee,acc_derate_fee,singal_derate_fee,service_fee,actual_fee,cash_pay,"
                        "refoundment from tbl_pay_record where user_csn='" +
                        second + "'"),
              (Rows{{"0", "0", "0", "0", "0", "0", "0"}}));

    EXPECT_EQ(LogRows(), Sorted({{"op1", "CZ001", "增加预存款10元.流水帐号为:" + first},
                                 {"op2", "CZ002", "增加预存款2.5元.流水帐号为:" + first},
                                 {"op2", "CZ001", "增加预存款0.07元.流水帐号为:" + second}}));
    // Each deposit on the online box sends one open command for its port.
    EXPECT_EQ(monitor_.calls, Strings(3, "port O'Brien 1 2 open"));
    EXPECT_TRUE(core_.TakeMessages().empty());
}

TEST_F(PreCharge, RefundsCloseTheRowExactlyAndUnlockOnlyWhileMoneyIsLeft) {
    ASSERT_EQ(core_.AddPreCharge("4.35", "7", "op"), Outcome::kDone);
    monitor_.calls.clear();
    const std::string serial = core_.Serial();

    // 4.36 exceeds the 4.35 balance by one fen and is refused. 1.1 then leaves 325 fen with mode
    // CZ005.
    EXPECT_EQ(core_.ReducePreCharge("4.36", "7", "op"), Outcome::kAskAmount);
    EXPECT_EQ(Texts(core_.TakeMessages()), Strings{"info:退回的预存款不能大于预存的预存款!"});
    ASSERT_EQ(core_.ReducePreCharge("1.1", "7", "op"), Outcome::kDone);
    EXPECT_EQ(core_.Balance(), Money::Fen(325));
    EXPECT_EQ(PayRows(7), (Rows{{serial, "op", "325", "CZ005"}}));
    EXPECT_EQ(monitor_.calls, Strings{"port O'Brien 1 2 open"}) << "a partial refund unlocks";

    monitor_.calls.clear();
    // Refunding the rest leaves 0 with mode CZ004. The row no longer counts as open, and no port
    // command is sent.
    ASSERT_EQ(core_.ReducePreCharge("3.25", "7", "op"), Outcome::kDone);
    EXPECT_EQ(core_.Balance(), Money());
    EXPECT_EQ(PayRows(7), (Rows{{serial, "op", "0", "CZ004"}}));
    EXPECT_EQ(core_.ReadBalance(), Money());
    EXPECT_TRUE(monitor_.calls.empty()) << "a full refund leaves the booth as it is";

    // Whole fen compare exactly: 4.35 in, 4.35 out closes the row.
    ASSERT_EQ(core_.AddPreCharge("4.35", "7", "op"), Outcome::kDone);
    ASSERT_EQ(core_.ReducePreCharge("4.35", "7", "op"), Outcome::kDone);
    EXPECT_EQ(db_.Scalar("select oper_mode from tbl_pay_record where user_csn='" + core_.Serial() + "'"),
              "CZ004");
    EXPECT_EQ(core_.ReadBalance(), Money());

    EXPECT_EQ(LogRows(), Sorted({{"op", "CZ001", "增加预存款4.35元.流水帐号为:" + serial},
                                 {"op", "CZ005", "退预存款1.1元.流水帐号为:" + serial},
                                 {"op", "CZ004", "退预存款3.25元.流水帐号为:" + serial},
                                 {"op", "CZ001", "增加预存款4.35元.流水帐号为:" + core_.Serial()},
                                 {"op", "CZ004", "退预存款4.35元.流水帐号为:" + core_.Serial()}}));

    // Nothing to refund from: refused, nothing written.
    EXPECT_EQ(core_.ReducePreCharge("1", "7", "op"), Outcome::kAskAmount);
    // Two rows, closed at 3.25 and at 4.35; the refused refund added none.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_pay_record"), "2");
}

TEST_F(PreCharge, ADepositOnAnOfflineBoxIsStoredWithoutUnlock) {
    // Phone 8's box is not in monitor_.online, so the deposit is stored without a port command.
    ASSERT_EQ(core_.AddPreCharge("20", "8", "op"), Outcome::kDone);
    EXPECT_EQ(core_.ReadBalance(), Money::Fen(2000));
    EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record where phone_id=8"), "2000");
    EXPECT_TRUE(monitor_.calls.empty());
    // No port monitor at all: the same.
    CPreChargeMgrCore alone(oper_, nullptr);
    ASSERT_EQ(alone.AddPreCharge("1", "7", "op"), Outcome::kDone);
    EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record where phone_id=7"), "100");
}

TEST_F(PreCharge, AmountsBeyondTheLimitOrNotMoneyAreRefusedWithNothingWritten) {
    struct Case {
        const char* before;  // deposited first, nullptr for none
        const char* amount;
        const char* phone;
        Outcome outcome;
        const char* message;  // nullptr: none
    };
    // The limit of 99999999 yuan applies to the balance after the deposit. Exactly that much is
    // accepted, one fen more is refused, and so is that amount onto 0.01 already held. Three
    // decimals, letters, zero, negatives and a blank are refused with their own messages, and an
    // empty or unknown phone asks for the phone.
    const Case cases[] = {
        {nullptr, "99999999.00", "7", Outcome::kDone, nullptr},
        {nullptr, "99999999.01", "7", Outcome::kAskAmount, "info:预存款不能大于99999999元"},
        {"0.01", "99999999.00", "7", Outcome::kAskAmount, "info:预存款不能大于99999999元"},
        {nullptr, "99999999999999999", "7", Outcome::kAskAmount, "info:预存款不能大于99999999元"},
        {nullptr, "abc", "7", Outcome::kAskAmount, "info:预存款输入为非法浮点数,请重新输入!"},
        {nullptr, "1.234", "7", Outcome::kAskAmount, "info:预存款输入为非法浮点数,请重新输入!"},
        {nullptr, "0", "7", Outcome::kAskAmount, "info:预存款应该大于0!"},
        {nullptr, "-1", "7", Outcome::kAskAmount, "info:预存款应该大于0!"},
        {nullptr, " ", "7", Outcome::kAskAmount, "info:请输入预存款:"},
        {nullptr, "1", "", Outcome::kAskPhone, "info:请输入话机号!"},
        {nullptr, "1", "99", Outcome::kAskPhone, "info:请输入话机号!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "-") + " + " + c.amount + " on " + c.phone);
        // Each case gets its own database and core, so earlier deposits do not count toward the
        // limit.
        TestDatabase db;
        ASSERT_TRUE(db.Exec("insert into tbl_phone (phone_id,eia_name,port_no) values (7,'B1',2)"));
        CDBOper oper(db.Param(), NoServiceStart);
        RecordingPortMonitor monitor;
        CPreChargeMgrCore core(oper, &monitor);
        if (c.before != nullptr) {
            ASSERT_EQ(core.AddPreCharge(c.before, "7", "op"), Outcome::kDone);
        }
        // Counts and sums are taken after the seed deposit, so a refused call must leave them
        // equal.
        const std::string payBefore = db.Scalar("select count(*) from tbl_pay_record");
        const std::string balanceBefore =
            db.Scalar("select coalesce(sum(imprest_fee),0) from tbl_pay_record");
        const std::string logBefore = db.Scalar("select count(*) from tbl_sys_log");
        EXPECT_EQ(core.AddPreCharge(c.amount, c.phone, "op"), c.outcome);
        EXPECT_EQ(Texts(core.TakeMessages()), c.message ? Strings{c.message} : Strings{});
        if (c.outcome != Outcome::kDone) {
            EXPECT_EQ(db.Scalar("select count(*) from tbl_pay_record"), payBefore);
            EXPECT_EQ(db.Scalar("select coalesce(sum(imprest_fee),0) from tbl_pay_record"), balanceBefore);
            EXPECT_EQ(db.Scalar("select count(*) from tbl_sys_log"), logBefore);
            // A refund of the same text is refused as well.
            EXPECT_NE(core.ReducePreCharge(c.amount, c.phone, "op"), Outcome::kDone);
            EXPECT_EQ(db.Scalar("select coalesce(sum(imprest_fee),0) from tbl_pay_record"), balanceBefore);
            EXPECT_EQ(db.Scalar("select count(*) from tbl_sys_log"), logBefore);
        } else {
            // 99999999 yuan is stored as 9999999900 fen.
            EXPECT_EQ(db.Scalar("select imprest_fee from tbl_pay_record"), "9999999900");
        }
    }
}

TEST_F(PreCharge, TwoOpenRowsOfOnePhoneChangeOneRowOnly) {
    // Two open rows for phone 7; the core must work on the later one, "new".
    ASSERT_TRUE(db_.Exec(
        "insert into tbl_pay_record (user_csn,user_id,phone_id,imprest_fee,oper_date,oper_mode) values "
        "('old','op',7,1000,'2024-05-01 08:00:00','CZ002'),('new','op',7,3000,'2024-05-02 "
        "08:00:00','CZ003')"));
    ASSERT_EQ(core_.SetPhone("7"), 1);
    ASSERT_EQ(core_.ReadBalance(), Money::Fen(3000));
    ASSERT_EQ(core_.AddPreCharge("1", "7", "op"), Outcome::kDone);
    EXPECT_EQ(core_.Balance(), Money::Fen(3100));
    EXPECT_EQ(db_.Query("select user_csn,imprest_fee,oper_mode from tbl_pay_record order by user_csn"),
              (Rows{{"new", "3100", "CZ003"}, {"old", "1000", "CZ002"}}));
    // 31 yuan refunds new's 3100 fen exactly and closes it, while old keeps 1000 and CZ002.
    ASSERT_EQ(core_.ReducePreCharge("31", "7", "op"), Outcome::kDone);
    EXPECT_EQ(db_.Query("select user_csn,imprest_fee,oper_mode from tbl_pay_record order by user_csn"),
              (Rows{{"new", "0", "CZ004"}, {"old", "1000", "CZ002"}}));
    // The older row is the balance now.
    EXPECT_EQ(core_.ReadBalance(), Money::Fen(1000));
}

TEST_F(PreCharge, AWriteWhoseAnswerWasLostIsAFailureAndChangesNothing) {
    // The connection goes through the relay's socket, so LoseReplyTo can lose the answer to the
    // statement that contains the marker.
    storetest::SocketRelay relay(db_.Socket());
    database_param param = db_.Param();
    SetDbParamText(param.unix_socket, relay.Socket());
    CDBOper oper(param, NoServiceStart);
    ASSERT_TRUE(oper.Connected());
    CPreChargeMgrCore core(oper, &monitor_);
    ASSERT_EQ(core.AddPreCharge("5", "7", "op"), Outcome::kDone);
    monitor_.calls.clear();

    struct Case {
        const char* marker;
        std::string message;
    };
    // Losing the answer to the update, or to the balance read, fails with that message. The stored
    // balance stays 500 fen, and the core's Balance agrees.
    const Case cases[] = {
        {"update tbl_pay_record", "error:修改付费记录失败!"},
        {"select imprest_fee", "error:获取预存款失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        relay.LoseReplyTo(c.marker);
        EXPECT_EQ(core.AddPreCharge("1", "7", "op"), Outcome::kFailed);
        EXPECT_EQ(Texts(core.TakeMessages()), Strings{c.message});
        EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record"), "500")
            << "a change whose answer was lost";
        EXPECT_EQ(core.Balance(), Money::Fen(500));
        EXPECT_TRUE(monitor_.calls.empty());
    }
    // Only the first deposit's log row exists.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_log"), "1");
    // The next try works on a new connection.
    ASSERT_EQ(core.AddPreCharge("1", "7", "op"), Outcome::kDone);
    EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record"), "600");
}

TEST_F(PreCharge, ALostCommitAnswerIsFoundCommittedAndACutAtTheLogRowWritesNothing) {
    storetest::SocketRelay relay(db_.Socket());
    database_param param = db_.Param();
    SetDbParamText(param.unix_socket, relay.Socket());
    CDBOper oper(param, NoServiceStart);
    ASSERT_TRUE(oper.Connected());
    CPreChargeMgrCore core(oper, &monitor_);
    // Every case works on the same row, op's first serial of today.
    const std::string serial = "op" + TodayDigits() + "00001";

    struct Case {
        const char* marker;
        bool deposit;
        const char* amount;
        Outcome outcome;
        const char* balance;  // stored afterwards, fen
        std::size_t logRows;
        Strings shown;
    };
    // A lost COMMIT answer is found committed, so the deposit or refund counts as done and the
    // balance moves to 1000, 1500 and then 1200 fen. Losing the log insert's answer fails with
    // both messages and leaves the balance and the log as they were.
    const Case cases[] = {
        {"COMMIT", true, "10", Outcome::kDone, "1000", 1, {}},  // a new row
        {"COMMIT", true, "5", Outcome::kDone, "1500", 2, {}},   // onto the open row
        {"COMMIT", false, "3", Outcome::kDone, "1200", 3, {}},
        {"insert tbl_sys_log", true, "1", Outcome::kFailed, "1200", 3, {"error:写日志失败!", "error:修改付费记录失败!"}},
        {"insert tbl_sys_log", false, "1", Outcome::kFailed, "1200", 3, {"error:写日志失败!", "error:修改付费记录失败!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + " " + c.amount);
        relay.LoseReplyTo(c.marker);
        EXPECT_EQ(c.deposit ? core.AddPreCharge(c.amount, "7", "op") : core.ReducePreCharge(c.amount, "7", "op"),
                  c.outcome);
        EXPECT_EQ(Texts(core.TakeMessages()), c.shown);
        EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record where user_csn='" + serial + "'"), c.balance);
        EXPECT_EQ(core.Balance(), Money::Fen(std::stoll(c.balance)));
        EXPECT_EQ(LogRows().size(), c.logRows);
    }
    EXPECT_EQ(LogRows(), Sorted({{"op", "CZ001", "增加预存款10元.流水帐号为:" + serial},
                                 {"op", "CZ002", "增加预存款5元.流水帐号为:" + serial},
                                 {"op", "CZ005", "退预存款3元.流水帐号为:" + serial}}));
    // The three operations told done each unlocked once; the failed ones sent nothing.
    EXPECT_EQ(monitor_.calls, Strings(3, "port O'Brien 1 2 open")) << "each operation told done unlocked";
}

}  // namespace
