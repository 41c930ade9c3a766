// Calls from the box to the cashier's settlement and the ticket history: the fee the engine
// rated is the fee stored, shown, settled and kept, and a call is charged once however it was cut.
#include "cashier/csettlement.h"
#include "link/ceiatable.h"
#include "monitor/tests/monitorrig.h"
#include "store/cdboper.h"
#include "testsupport/childprocess.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

using namespace monitortest;
using storetest::Rows;
using storetest::TestDatabase;

namespace {

constexpr auto kWait = std::chrono::milliseconds(20000);

// Settles every unpaid ticket of the phone at the counter, paid in cash; the call fees settled.
Money Settle(TestDatabase& db, int phone) {
    CDBOper oper(db.Param(), NoServiceStart);
    CSettlement settlement(oper, nullptr);
    settlement.SetPhone(phone);
    EXPECT_TRUE(settlement.LoadAll());
    EXPECT_TRUE(settlement.Compute("100", ""));
    const Money callFee = settlement.Figs().callFee;
    EXPECT_EQ(settlement.Complete("op"), CSettlement::Outcome::kDone);
    return callFee;
}

Money Fen(const std::string& text) {
    const std::optional<Money> fen = Money::ParseStoredFen(text);
    EXPECT_TRUE(fen) << text;
    return fen.value_or(Money::Fen(-1));
}

// The box's link is lost during a call and its cut-off ticket is settled; then the box is back
// and the call's own end arrives, counted from the call's start.
TEST(SettledCalls, ACallWhoseCutOffPartWasPaidIsChargedOnlyTheRestAtItsEnd) {
    TestDatabase db;
    // 0.10 yuan for the first second, then 1 fen a second: every second of the call shows.
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('020', 'TH004', 0.25, '广州');"
        "INSERT INTO tbl_formula VALUES (2, 1, 1, 0.1, 1, 1, 0.01, 1);"
        "INSERT INTO tbl_rule VALUES ('TH004', 2);"
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (11, 'BOX-A', 0, '801');"));
    auto box = std::make_unique<ChildProcess>(
        EIABOX_PROGRAM, std::vector<std::string>{"--interim", "1", "BOX-A,127.0.0.2,8"});
    ASSERT_TRUE(box->WaitLine("BOX-A ! ready", kWait)) << box->Output();
    MonitorRig rig(db, {.libraryPath = PORTWIRE_LIBRARY, .realClock = true});
    CPortMonitor& monitor = rig.Monitor();
    ASSERT_TRUE(monitor.InitData());
    ASSERT_TRUE(rig.Pump([&] { return Linked(rig, "BOX-A"); }, kWait)) << box->Output();

    box->Send("call BOX-A 0 0201234 12");
    ASSERT_TRUE(
        rig.Pump([&] { return monitor.Pool().size() == 1 && monitor.Pool()[0].time_span >= 2; }, kWait));
    box->Send("drop BOX-A");
    ASSERT_TRUE(rig.Pump([&] { return rig.View().ended[11].size() == 1; }, kWait)) << box->Output();
    // The box is found again only by the monitor's next events: the counter is first.
    MessageRecorder messages;
    const Money paid = Settle(db, 11);
    EXPECT_GE(paid, Money::Fen(11));
    EXPECT_EQ(db.Scalar("select count(*) from tbl_ticket"), "0");

    ASSERT_TRUE(rig.Pump([&] { return rig.View().ended[11].size() == 2; }, kWait)) << box->Output();
    // Twelve seconds cost 0.21 yuan, of which the cut-off part paid some.
    const Money rest = Money::Fen(21) - paid;
    EXPECT_EQ(rig.View().ended[11][1].total_fee, static_cast<double>(rest.FenValue())) << "shown on the tile";
    const Rows later = db.Query("select time_span, valid_flag, total_fee, reserv1 from tbl_ticket");
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0][0], "12");
    EXPECT_EQ(later[0][1], "1");
    EXPECT_EQ(Fen(later[0][2]), rest);
    EXPECT_EQ(later[0][3], "扣除中断话单已缴" + paid.Text2() + "元") << "the ticket names what it left out";

    EXPECT_EQ(Settle(db, 11), rest);
    // Both parts in the history under one key, the whole call charged once.
    const Rows history = db.Query(
        "select valid_flag, total_fee, reserv1 from tbl_ticket_hist where eia_name = 'BOX-A' and port_no = 0 "
        "and csn = (select min(csn) from tbl_ticket_hist) order by valid_flag desc");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0][0], "6");
    EXPECT_EQ(Fen(history[0][1]), paid);
    EXPECT_EQ(Fen(history[1][1]), rest);
    EXPECT_EQ(Fen(db.Scalar("select sum(total_fee) from tbl_pay_record where oper_mode = 'CZ006'")),
              Money::Fen(21));
    EXPECT_TRUE(rig.View().messages.empty());
    EXPECT_TRUE(messages.shown.empty());
}

// 0.195 yuan a minute: each call of under a minute is rated 20 fen, not 19.5, so the booth's
// two calls settle for exactly what their history rows add up to.
TEST(SettledCalls, TwoCallsOfHalfAFenSettleForWhatTheHistoryHolds) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('0575', 'TH005', 0.195, '绍兴');"
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (11, 'BOX-A', 0, '801');"));
    MonitorRig rig(db);
    ASSERT_TRUE(rig.Monitor().InitData());
    rig.LinkBox("BOX-A", 3, true);
    rig.Bill(3, MakeBill(901, 0, BILL_FLAG_END, "05751234", "2024-03-01 10:00:00", 45));
    rig.Bill(3, MakeBill(902, 0, BILL_FLAG_END, "05751234", "2024-03-01 10:05:00", 45));
    ASSERT_EQ(rig.View().ended[11].size(), 2u);
    EXPECT_EQ(rig.View().ended[11][0].total_fee, 20.0) << "shown on the tile";
    EXPECT_EQ(db.Query("select total_fee from tbl_ticket order by csn"),
              (Rows{{"20.000000"}, {"20.000000"}}));

    MessageRecorder messages;
    EXPECT_EQ(Settle(db, 11), Money::Fen(40));
    EXPECT_EQ(db.Scalar("select sum(total_fee) from tbl_ticket_hist"), "40.000000");
    EXPECT_EQ(Fen(db.Scalar("select total_fee from tbl_pay_record where oper_mode = 'CZ006'")),
              Money::Fen(40));
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
