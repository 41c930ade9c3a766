/*
 * Tests CSettlement against a real test database. Each test seeds phones, tickets, shop parameters
 * and deposits with SQL, then calls SetPhone, LoadAll, Compute and Complete. It checks both the
 * Figures and the rows left in tbl_pay_record, tbl_ticket, tbl_ticket_hist and tbl_sys_log.
 * StateMonitor lets each case set the booth's hook and lock state, and its recorded calls show
 * which close command went out. Trigger and socket-relay cases break a completion midway to check
 * that a settlement is booked whole or not at all, with the matching log rows and boxes.
 */
#include "cashier/csettlement.h"

#include "cashier/tests/cashiertestsupport.h"
#include "cashier/tests/recordingportmonitor.h"
#include "common/cconfig.h"
#include "common/messages.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/socketrelay.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

using storetest::Rows;
using storetest::TestDatabase;
using Outcome = CSettlement::Outcome;
using OffHookAnswer = CSettlement::OffHookAnswer;
using Strings = std::vector<std::string>;

namespace {

// Passed to CDBOper as its service-start hook. The test database is already running, so any call
// here means the connection failed, and the test fails.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// A monitor whose phone 7 is in the state given.
class StateMonitor : public RecordingPortMonitor {
public:
    // Only phone 7 has a known port state; every other phone id gets nullptr, as a booth the
    // monitor does not track.
    const PortState* StateOf(int phoneId) const override { return phoneId == 7 ? &state : nullptr; }
    PortState state;
};

// Phone 7 on port 2 of box "A'1" (online), phone 8 on port 2 of box "B".
class Settlement : public ::testing::Test {
protected:
    // Runs before every test and leaves phone 7 on an online box, with no tickets, parameters or
    // deposits.
    void SetUp() override {
        // The settlement asks nobody and shows nothing: it runs with no one to show a box to.
        ASSERT_EQ(GetMessageSink(), nullptr);
        // Points the registry path into this fixture's temporary directory, so the main key opened
        // below belongs to this test only.
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        CConfig main;
        ASSERT_EQ(main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        main.Close();
        ASSERT_TRUE(
            db_.Exec("insert into tbl_phone (phone_id,eia_name,port_no) values (7,'A''1',2),(8,'B',2)"));
        monitor_.online = {"A'1"};
    }

    // eia is pasted into the SQL unescaped, so callers double any quote: "A''1" stores the box
    // name A'1. That name checks that the settlement's own queries escape it. feeFen is in fen and
    // span is the call duration text.
    void Ticket(const std::string& eia, int csn, const std::string& called, const std::string& start,
                const std::string& feeFen, const std::string& span = "0:01:01") {
        ASSERT_TRUE(
            db_.Exec("insert into tbl_ticket (eia_name,port_no,csn,called,start_time,stime_span,"
                     "total_fee,valid_flag) values ('" +
                     eia + "',2," + std::to_string(csn) + ",'" + called + "','" + start + "','" + span +
                     "'," + feeFen + ",1)"));
    }
    // Stores the discount percent (DT001) and the service fee in fen (SF001) as text, the way the
    // shop's parameter rows hold them.
    void Params(const std::string& discount, const std::string& serviceFee) {
        ASSERT_TRUE(
            db_.Exec("insert into tbl_param_code (param_code,param_name,param_value) values "
                     "('DT001','折扣','" +
                     discount + "'),('SF001','手续费','" + serviceFee + "')"));
    }
    // Books a deposit of fen on phone 7 under the given serial with mode CZ002. A settlement
    // reuses that serial and rewrites the row as CZ006.
    void Deposit(const std::string& serial, const std::string& fen) {
        ASSERT_TRUE(
            db_.Exec("insert into tbl_pay_record (user_csn,user_id,phone_id,imprest_fee,oper_date,"
                     "oper_mode) values ('" +
                     serial + "','op0',7," + fen + ",'2026-01-01 08:00:00','CZ002')"));
    }
    // The worked example: 1.20 + 0.80 yuan, 90 %, service fee 0.50.
    void WorkedExample() {
        // Worked numbers: call fee 120+80=200 fen, 90 % leaves an account discount of 20, and the
        // service fee 50 gives a total of 200-20+50=230 fen.
        Params("90", "50");
        Ticket("A''1", 1, "010", "2026-01-02 10:00:00", "120");
        Ticket("A''1", 2, "011", "2026-01-02 10:05:00", "80", "0:01:00");
    }
    Rows Unpaid() {
        // Lists only tickets still unpaid (pay_flag '0'), ordered so that comparisons do not
        // depend on insert order.
        return db_.Query("select csn,called from tbl_ticket where pay_flag='0' order by csn,called");
    }

    testsupport::TempDir dir_;
    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    StateMonitor monitor_;
    // Declared after oper_ and monitor_ because it is built from them, and members are initialised
    // in declaration order.
    CSettlement settlement_{oper_, &monitor_};
};

TEST_F(Settlement, WorkedExampleIsStoredExactlyAndTheTicketsMoveToTheHistory) {
    WorkedExample();
    Deposit("op020260101000001", "1000");
    settlement_.SetPhone(7);
    ASSERT_TRUE(settlement_.LoadAll());
    const CSettlement::Figures& f = settlement_.Figs();
    EXPECT_EQ(f.callFee, Money::Fen(200));
    EXPECT_EQ(f.accountDiscount, Money::Fen(20));
    EXPECT_EQ(f.total, Money::Fen(230));
    // A deposit of 1000 minus the total of 230 leaves change of 770. No cash is owed, so FillCash
    // below has nothing to fill.
    EXPECT_EQ(f.change, Money::Fen(770));
    EXPECT_EQ(f.minutes, 3);  // 0:01:01 counts 2, 0:01:00 counts 1
    EXPECT_FALSE(settlement_.FillCash());

    ASSERT_EQ(settlement_.Complete("op1"), Outcome::kDone);
    // With a deposit present, the settlement books under the deposit's serial and does not create
    // a new one.
    EXPECT_EQ(settlement_.Serial(), "op020260101000001");
    EXPECT_EQ(db_.Query("select total_fee,acc_derate_fee,service_fee,actual_fee,imprest_fee,refoundment,"
                        "cash_pay,oper_mode from tbl_pay_record"),
              (Rows{{"200", "20", "50", "230", "1000", "770", "0", "CZ006"}}));
    EXPECT_EQ(db_.Query("select csn,pay_flag,user_csn from tbl_ticket_hist order by csn"),
              (Rows{{"1", "1", "op020260101000001"}, {"2", "1", "op020260101000001"}}));
    EXPECT_TRUE(db_.Query("select * from tbl_ticket").empty());
    Rows log = db_.Query("select user_id,oper_type,memo from tbl_sys_log");
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Rows{{"op1", "CZ006", "移动已缴费话单到话单历史表成功!"},
                         {"op1", "CZ006", "缴纳话费2.3元.流水帐号为:op020260101000001"}}));
    EXPECT_TRUE(settlement_.Tickets().empty());
    // A completed settlement empties its list and resets its figures, ready for the next customer.
    EXPECT_EQ(settlement_.Figs().total, Money());
    // The booth was online and unlocked, the shop does not lock after a settlement: no command.
    EXPECT_TRUE(monitor_.calls.empty());
    EXPECT_TRUE(settlement_.TakeMessages().empty());
}

TEST_F(Settlement, OwedMoneyFillsTheCashAndAnEmptiedFieldCountsZero) {
    WorkedExample();
    settlement_.SetPhone(7);
    ASSERT_TRUE(settlement_.LoadAll());
    // With no deposit, change is negative: the customer owes the whole total of 230.
    EXPECT_EQ(settlement_.Figs().change, Money::Fen(-230));
    // FillCash moves the amount owed into cash, so change becomes 0.
    ASSERT_TRUE(settlement_.FillCash());
    EXPECT_EQ(settlement_.Figs().cash, Money::Fen(230));
    EXPECT_EQ(settlement_.Figs().change, Money());
    // The cashier retypes the cash shown: exact, change 0.
    ASSERT_TRUE(settlement_.Compute("2.30", ""));
    EXPECT_EQ(settlement_.Figs().change, Money());
    // An empty field counts as zero, not as an error.
    ASSERT_TRUE(settlement_.Compute("", ""));
    EXPECT_EQ(settlement_.Figs().cash, Money());
    CSettlement::Field bad = CSettlement::Field::kNone;
    // A field that fails to parse makes Compute return false, names the field through the optional
    // out-parameter and queues an info box. The two bad inputs below queue the two boxes checked
    // afterwards.
    EXPECT_FALSE(settlement_.Compute("1.2.3", "", &bad));
    EXPECT_EQ(bad, CSettlement::Field::kCash);
    EXPECT_FALSE(settlement_.Compute("3", "x", &bad));
    EXPECT_EQ(bad, CSettlement::Field::kOnSite);
    EXPECT_EQ(Texts(settlement_.TakeMessages()), (Strings{"info:现金输入为非法浮点数,请重新输入!",
                                                          "info:现场优惠输入为非法浮点数,请重新输入!"}));

    ASSERT_TRUE(settlement_.Compute("2.30", ""));
    ASSERT_EQ(settlement_.Complete("op1"), Outcome::kDone);
    // Cash 230 against total 230: no refund and no deposit used. With no deposit row, the record
    // is written under the completing operator.
    EXPECT_EQ(db_.Query("select cash_pay,refoundment,imprest_fee,user_id from tbl_pay_record"),
              (Rows{{"230", "0", "0", "op1"}}));
}

TEST_F(Settlement, AFailingHistoryInsertLeavesNothingPaid) {
    WorkedExample();
    Deposit("op020260101000001", "1000");
    // A trigger refuses only the second ticket's history insert, so the first insert has already
    // run when the completion fails.
    ASSERT_TRUE(
        db_.Exec("create trigger fail_second before insert on tbl_ticket_hist for each row "
                 "begin if new.csn = 2 then signal sqlstate '45000' set message_text='full'; "
                 "end if; end"));
    settlement_.SetPhone(7);
    ASSERT_TRUE(settlement_.LoadAll());
    EXPECT_EQ(settlement_.Complete("op1"), Outcome::kFailed);
    // The deposit row keeps its deposit mode and zero total, so the whole completion was rolled
    // back, not just the failing insert.
    EXPECT_EQ(db_.Query("select imprest_fee,oper_mode,total_fee from tbl_pay_record"),
              (Rows{{"1000", "CZ002", "0"}}));
    EXPECT_EQ(Unpaid(), (Rows{{"1", "010"}, {"2", "011"}}));
    EXPECT_TRUE(db_.Query("select * from tbl_ticket_hist").empty());
    EXPECT_EQ(settlement_.Tickets().size(), 2u);
    EXPECT_FALSE(settlement_.Settling());
    // The failure log row survives the rollback of the settlement itself.
    EXPECT_EQ(db_.Query("select memo from tbl_sys_log"), (Rows{{"移动已缴费话单到话单历史表失败!"}}));
    EXPECT_EQ(Texts(settlement_.TakeMessages()), Strings{"error:缴费失败!"});
}

// Tickets are matched on box, port, csn and the rest of their key, never on csn alone.
TEST_F(Settlement, PaysExactlyTheTicketsSummedAndFindsEachByItsWholeKey) {
    // Same csn twice on the port (the box restarted its count), and csn 1 on box B's port 2.
    Ticket("A''1", 1, "010", "2026-01-02 10:00:00", "120");
    Ticket("A''1", 1, "012", "2026-01-03 09:00:00", "300");
    Ticket("B", 1, "013", "2026-01-02 10:00:00", "500");
    settlement_.SetPhone(7);
    ASSERT_TRUE(settlement_.LoadAll());
    ASSERT_EQ(settlement_.Tickets().size(), 2u);
    // Removes the 300 fen ticket (index 1), leaving the 120 fen one in the sum.
    settlement_.RemoveTicket(1);  // left to the next customer
    EXPECT_EQ(settlement_.Figs().callFee, Money::Fen(120));
    // A reload of the list (a new ticket was announced) does not bring it back.
    EXPECT_EQ(settlement_.LoadTickets(), 1);
    // A ticket that arrives after the sum is not paid with it.
    Ticket("A''1", 2, "014", "2026-01-03 09:10:00", "70");
    // 1.20 matches the remaining sum exactly; no parameters are set, so there is no discount or
    // service fee.
    ASSERT_TRUE(settlement_.Compute("1.20", ""));
    ASSERT_EQ(settlement_.Complete("op1"), Outcome::kDone);
    // Only the summed ticket was paid. The removed one, box B's ticket with the same csn, and the
    // late arrival all remain.
    EXPECT_EQ(db_.Query("select eia_name,csn,called from tbl_ticket order by called"),
              (Rows{{"A'1", "1", "012"}, {"B", "1", "013"}, {"A'1", "2", "014"}}));
    EXPECT_EQ(db_.Query("select called from tbl_ticket_hist"), (Rows{{"010"}}));
    EXPECT_EQ(db_.Query("select total_fee from tbl_pay_record"), (Rows{{"120"}}));
    // The window lists what is left.
    EXPECT_EQ(settlement_.Tickets().size(), 2u);
}

TEST_F(Settlement, ADepositMadeMeanwhileStopsTheCompletionAndRefreshes) {
    WorkedExample();
    Deposit("op020260101000001", "1000");
    settlement_.SetPhone(7);
    ASSERT_TRUE(settlement_.LoadAll());
    // The deposit changes in the database between load and completion.
    ASSERT_TRUE(db_.Exec("update tbl_pay_record set imprest_fee=1500"));
    // Completion compares the deposit it loaded with the stored one. On a mismatch it books
    // nothing and reloads, giving change 1500-230=1270. The second Complete then books with the
    // new figures.
    EXPECT_EQ(settlement_.Complete("op1"), Outcome::kRefreshed);
    EXPECT_EQ(Texts(settlement_.TakeMessages()), Strings{"info:预存款已变化,请核对收费金额后重新缴费!"});
    EXPECT_EQ(db_.Query("select imprest_fee,oper_mode from tbl_pay_record"), (Rows{{"1500", "CZ002"}}));
    EXPECT_EQ(Unpaid().size(), 2u);
    EXPECT_EQ(settlement_.Figs().prepaid, Money::Fen(1500));
    EXPECT_EQ(settlement_.Figs().change, Money::Fen(1270));
    ASSERT_EQ(settlement_.Complete("op1"), Outcome::kDone);
    EXPECT_EQ(db_.Query("select imprest_fee,refoundment,oper_mode from tbl_pay_record"),
              (Rows{{"1500", "1270", "CZ006"}}));
}

// The booth as the monitor sees it at 缴纳话费, the cashier's answer and whether the shop locks
// after a settlement decide the question, the outcome and the close command.
TEST_F(Settlement, TheOffHookAnswerAndTheShopsAutoLockDecideTheCloseCommand) {
    // With 90 % and a service fee of 50, the single 120 fen ticket totals 120-12+50=158, which is
    // why each case computes cash 1.58.
    Params("90", "50");
    struct Case {
        const char* booth;
        int hook;   // 1 off hook, 2 on hook
        char lock;  // '1' unlocked, '2' locked
        OffHookAnswer answer;
        bool autoLock;
        bool asks;
        Outcome outcome;
        Strings calls;
    };
    const Strings close{"port A'1 2 close"};
    const auto lock = OffHookAnswer::kLock;
    const auto none = OffHookAnswer::kNotAsked;
    const Case cases[] = {
        {"off hook, 取消", 1, '1', OffHookAnswer::kCancel, true, true, Outcome::kCancelled, {}},
        {"off hook, 是", 1, '1', lock, true, true, Outcome::kDone, close},
        {"off hook, 是, no auto-lock", 1, '1', lock, false, true, Outcome::kDone, {}},
        {"off hook, 否", 1, '1', OffHookAnswer::kLeaveOpen, true, true, Outcome::kDone, {}},
        {"off hook, nobody asked", 1, '1', none, true, true, Outcome::kDone, {}},
        {"on hook, auto-lock", 2, '1', none, true, false, Outcome::kDone, close},
        {"on hook, no auto-lock", 2, '1', none, false, false, Outcome::kDone, {}},
        {"off hook, locked already", 1, '2', none, true, false, Outcome::kDone, {}},
    };
    // Each case clears the tables and builds a fresh CSettlement, so no answer or state carries
    // over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.booth);
        ASSERT_TRUE(
            db_.Exec("delete from tbl_ticket; delete from tbl_ticket_hist; delete from tbl_pay_record"));
        Ticket("A''1", 1, "010", "2026-01-02 10:00:00", "120");
        CSettlement settlement(oper_, &monitor_);
        settlement.SetAutoLock(c.autoLock);
        settlement.SetPhone(7);
        ASSERT_TRUE(settlement.LoadAll());
        ASSERT_TRUE(settlement.Compute("1.58", ""));
        monitor_.state.state = c.hook;
        monitor_.state.lock = c.lock;
        monitor_.calls.clear();
        // The question is asked only when the booth is off hook and still unlocked.
        EXPECT_EQ(settlement.OffHookQuestion(), c.asks);
        EXPECT_EQ(settlement.Complete("op1", c.answer), c.outcome);
        // A close command goes out only with auto-lock on, and then only when the cashier chose to
        // lock or the booth was on hook.
        EXPECT_EQ(monitor_.calls, c.calls);
        // A cancelled completion leaves its ticket unpaid; any other outcome pays it.
        EXPECT_EQ(Unpaid().size(), c.outcome == Outcome::kDone ? 0u : 1u);
        EXPECT_TRUE(settlement.TakeMessages().empty());
    }
}

// Every load that fails stops with its own error box, also those of the pay records and the
// shop's parameters, and nothing of the phone can be settled.
TEST_F(Settlement, EachFailedLoadTellsWhatCouldNotBeRead) {
    WorkedExample();
    const std::pair<const char*, const char*> cases[] = {
        {"tbl_param_code", "error:获取优惠折扣失败!"},
        {"tbl_pay_record", "error:获取预存款失败!"},
        {"tbl_phone", "error:获取话机所属EIA和端口位置失败!"},
        {"tbl_ticket", "error:获取话单失败"},
    };
    // Renaming a table makes exactly one load fail per case, and the name is restored before the
    // next case.
    for (const auto& [table, shown] : cases) {
        SCOPED_TRACE(table);
        const std::string name = table;
        ASSERT_TRUE(db_.Exec("rename table " + name + " to " + name + "_away"));
        settlement_.SetPhone(7);
        EXPECT_FALSE(settlement_.LoadAll());
        EXPECT_EQ(Texts(settlement_.TakeMessages()), Strings{shown});
        ASSERT_TRUE(db_.Exec("rename table " + name + "_away to " + name));
    }
    // With every table back, the same settlement loads again without any box.
    EXPECT_TRUE(settlement_.LoadAll());
    EXPECT_TRUE(settlement_.TakeMessages().empty());
}

// The connection cut where it hurts most: after the history insert ran, after the first log row
// went in, and after the commit ran but before its answer came back.
TEST_F(Settlement, ACutConnectionLeavesAllOrNothingAndTheCashierIsToldWhichWithItsLogRows) {
    // All traffic to the database goes through the relay, which can drop the reply to one chosen
    // statement.
    storetest::SocketRelay relay(db_.Socket());
    database_param param = db_.Param();
    SetDbParamText(param.unix_socket, relay.Socket());
    CDBOper oper(param, NoServiceStart);
    ASSERT_TRUE(oper.Connected());
    Params("90", "50");
    // With no deposit, the serial is built from the operator id, today's digits and 00001.
    const std::string done = "缴纳话费2.3元.流水帐号为:op1" + TodayDigits() + "00001";
    struct Case {
        const char* marker;
        Outcome outcome;
        Rows log;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"insert into tbl_ticket_hist", Outcome::kFailed, {{"op1", "移动已缴费话单到话单历史表失败!"}},
         {"error:缴费失败!"}},
        {"insert tbl_sys_log", Outcome::kFailed, {}, {"error:写日志失败!", "error:缴费失败!"}},
        {"COMMIT", Outcome::kDone, {{"op1", done}, {"op1", "移动已缴费话单到话单历史表成功!"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        ASSERT_TRUE(db_.Exec("delete from tbl_ticket; delete from tbl_ticket_hist; delete from tbl_pay_record; "
                             "delete from tbl_sys_log"));
        Ticket("A''1", 1, "010", "2026-01-02 10:00:00", "120");
        Ticket("A''1", 2, "011", "2026-01-02 10:05:00", "80", "0:01:00");
        CSettlement settlement(oper, &monitor_);
        settlement.SetPhone(7);
        ASSERT_TRUE(settlement.LoadAll());
        // 2.30 is the exact total: 200 fen of calls less 20 discount plus 50 service fee.
        ASSERT_TRUE(settlement.Compute("2.30", ""));
        // Applies only to the next completion. Each case arms a different statement.
        relay.LoseReplyTo(c.marker);
        EXPECT_EQ(settlement.Complete("op1"), c.outcome);
        EXPECT_EQ(Texts(settlement.TakeMessages()), c.shown);
        Rows log = db_.Query("select user_id,memo from tbl_sys_log");
        Rows wanted = c.log;
        std::sort(log.begin(), log.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(log, wanted);
        const bool paid = c.outcome == Outcome::kDone;
        EXPECT_EQ(Unpaid().size(), paid ? 0u : 2u);
        EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist"), paid ? "2" : "0");
        EXPECT_EQ(db_.Scalar("select count(*) from tbl_pay_record where oper_mode='CZ006'"), paid ? "1" : "0");
        // Clicked again: a settlement told done has nothing left to book twice.
        if (paid) {
            // A repeated click after success finds nothing left to book and writes no second
            // record.
            EXPECT_EQ(settlement.Complete("op1"), Outcome::kNothing);
        }
    }
}

TEST_F(Settlement, APhoneNotFoundClearsEverything) {
    WorkedExample();
    settlement_.SetPhone(7);
    ASSERT_TRUE(settlement_.LoadAll());
    // Phone 99 has no tbl_phone row, so the following reload finds no booth.
    settlement_.SetPhone(99);
    EXPECT_EQ(settlement_.LoadTickets(), 0);
    EXPECT_FALSE(settlement_.BoothFound());
    EXPECT_TRUE(settlement_.Tickets().empty());
    EXPECT_EQ(settlement_.Figs().callFee, Money());
    EXPECT_EQ(settlement_.Complete("op1"), Outcome::kNothing);
    // The old phone's tickets stay unpaid after the settlement was cleared.
    EXPECT_EQ(Unpaid().size(), 2u);
}

}  // namespace
