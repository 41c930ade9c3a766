// The call pool and the cut-off tickets, with a real database behind the agent and the core:
// bills go to the agent as the link hands them over, the clock is the test's.
#include "link/ceventqueue.h"
#include "monitor/tests/monitorrig.h"
#include "store/cticketjournal.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace monitortest;
using storetest::PrivateServer;
using storetest::Rows;
using storetest::TestDatabase;

namespace {

constexpr std::int16_t kConn = 3;
const std::string kStart = "2024-03-01 10:00:00";

// BOX-A with phones on ports 0 and 2 (none on port 1), BOX-B with one on port 0.
void SeedShop(TestDatabase& db) {
    SeedTariff(db);
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8), ('BOX-B', 2, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
        " (11, 'BOX-A', 0, '801'), (13, 'BOX-A', 2, '803'), (21, 'BOX-B', 0, '804');"));
}

std::string Count(TestDatabase& db, const std::string& where) {
    return db.Scalar("select count(*) from tbl_ticket where " + where);
}

TEST(CallPool, AStartInterimBillsAndAnEndGiveOnePoolEntryThenOneRow) {
    TestDatabase db;
    SeedShop(db);
    MonitorRig rig(db);
    ASSERT_TRUE(rig.Monitor().InitData());
    rig.LinkBox("BOX-A", kConn, true);
    CPortMonitor& monitor = rig.Monitor();

    rig.Bill(kConn, MakeBill(501, 0, BILL_FLAG_MIDDLE, "0101234", kStart, 0));
    ASSERT_EQ(monitor.Pool().size(), 1u);
    // The running fee each second: the formula charges its opening 0.50 yuan once the call runs.
    rig.Ticks(3);
    ASSERT_FALSE(rig.View().active[11].empty());
    EXPECT_EQ(rig.View().active[11].back().time_span, 3u);
    EXPECT_EQ(rig.View().active[11].back().total_fee, 50.0);

    rig.Bill(kConn, MakeBill(501, 0, BILL_FLAG_MIDDLE, "0101234", kStart, 30));
    ASSERT_EQ(monitor.Pool().size(), 1u) << "an interim bill is the same call";
    EXPECT_EQ(monitor.Pool()[0].time_span, 30u) << "the pooled call catches up with the box";
    rig.Ticks(1);
    EXPECT_EQ(rig.View().active[11].back().time_span, 31u);

    rig.Bill(kConn, MakeBill(501, 0, BILL_FLAG_END, "0101234", kStart, 200));
    EXPECT_TRUE(monitor.Pool().empty());
    ASSERT_EQ(rig.View().ended[11].size(), 1u);
    EXPECT_EQ(rig.View().ended[11][0].total_fee, 70.0);
    EXPECT_EQ(db.Query("select port_no, csn, time_span, total_fee, valid_flag from tbl_ticket"),
              (Rows{{"0", "501", "200", "70.000000", "1"}}));
    EXPECT_TRUE(rig.View().messages.empty());
}

TEST(CallPool, ANewCallOnABusyPortStoresTheOldOneAsEnded) {
    TestDatabase db;
    SeedShop(db);
    MonitorRig rig(db);
    ASSERT_TRUE(rig.Monitor().InitData());
    rig.LinkBox("BOX-A", kConn, true);
    rig.Bill(kConn, MakeBill(601, 2, BILL_FLAG_MIDDLE, "0779999", kStart, 0));
    rig.Ticks(61);
    rig.Bill(kConn, MakeBill(602, 2, BILL_FLAG_MIDDLE, "0779999", "2024-03-01 10:05:00", 0));
    ASSERT_EQ(rig.Monitor().Pool().size(), 1u);
    EXPECT_EQ(rig.Monitor().Pool()[0].csn, 602u);
    // 61 seconds by default: two started minutes of 30 fen.
    EXPECT_EQ(db.Query("select csn, time_span, total_fee, valid_flag from tbl_ticket"),
              (Rows{{"601", "61", "60.000000", "0"}}));
    ASSERT_EQ(rig.View().ended[13].size(), 1u);
}

// Interim bills stop: the 70-second watch cuts the call off. Then either the call goes on (an
// interim bill of it comes) or a later call starts on the port; either way it is charged once.
TEST(CutOff, ASilentCallIsCutOffAndReconciledWithoutChargingTwice) {
    struct Case {
        const char* called;
        const char* cutFlag;     // stored by the cut-off
        const char* normalFlag;  // after the reconcile
        bool goesOn;
    };
    const Case cases[] = {
        {"0101234", "6", "1", true},   // tariff-rated
        {"0101234", "6", "1", false},  //
        {"0779999", "5", "0", true},   // default-rated: still marked as cut off
        {"0779999", "5", "0", false},  //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.called) + (c.goesOn ? " goes on" : " is followed by a later call"));
        TestDatabase db;
        SeedShop(db);
        MonitorRig rig(db);
        ASSERT_TRUE(rig.Monitor().InitData());
        rig.LinkBox("BOX-A", kConn, true);
        CPortMonitor& monitor = rig.Monitor();

        rig.Bill(kConn, MakeBill(700, 0, BILL_FLAG_MIDDLE, c.called, kStart, 0));
        rig.Advance(std::chrono::seconds(63));
        rig.Ticks(6);
        EXPECT_EQ(Count(db, "csn = 700"), "0") << "cut off before 70 seconds of silence";
        rig.Ticks(6);
        EXPECT_EQ(db.Query("select csn, time_span, valid_flag from tbl_ticket"),
                  (Rows{{"700", "12", c.cutFlag}}));
        EXPECT_TRUE(monitor.Pool().empty());
        ASSERT_NE(monitor.StateOf(11), nullptr);
        EXPECT_EQ(monitor.StateOf(11)->state, 2);

        if (c.goesOn) {
            rig.Bill(kConn, MakeBill(700, 0, BILL_FLAG_MIDDLE, c.called, kStart, 90));
            EXPECT_EQ(Count(db, "csn = 700"), "0");
            EXPECT_EQ(monitor.Pool().size(), 1u) << "the call is pooled again";
            EXPECT_GE(rig.View().unpaidChanged[11], 1);
            rig.Bill(kConn, MakeBill(700, 0, BILL_FLAG_END, c.called, kStart, 120));
            EXPECT_EQ(db.Query("select time_span, valid_flag from tbl_ticket where csn = 700"),
                      (Rows{{"120", c.normalFlag}}));
        } else {
            rig.Bill(kConn, MakeBill(701, 0, BILL_FLAG_MIDDLE, c.called, "2024-03-01 10:05:00", 0));
            EXPECT_EQ(db.Query("select time_span, valid_flag from tbl_ticket where csn = 700"),
                      (Rows{{"12", c.normalFlag}}));
            rig.Bill(kConn, MakeBill(701, 0, BILL_FLAG_END, c.called, "2024-03-01 10:05:00", 30));
            EXPECT_EQ(Count(db, "csn = 701"), "1");
        }
        EXPECT_EQ(Count(db, "csn = 700"), "1") << "charged once";
        EXPECT_TRUE(rig.View().messages.empty());
    }
}

// The link of a box breaks while the database is away: every port with a phone gets its
// cut-off ticket journaled, stored once when the journal is replayed, and the bills that came
// meanwhile still decide what becomes of it.
TEST(CutOff, ABreakWithTheDatabaseDownIsJournaledStoredOnceAndStillReconciled) {
    PrivateServer server;
    TestDatabase db(server.Access());
    SeedShop(db);
    MonitorRig rig(db);
    ASSERT_TRUE(rig.Monitor().InitData());
    rig.LinkBox("BOX-A", kConn, true);
    CPortMonitor& monitor = rig.Monitor();
    rig.Bill(kConn, MakeBill(800, 0, BILL_FLAG_MIDDLE, "0101234", kStart, 0));
    rig.Bill(kConn, MakeBill(801, 1, BILL_FLAG_MIDDLE, "0101234", kStart, 0));  // no phone
    rig.Bill(kConn, MakeBill(802, 2, BILL_FLAG_MIDDLE, "0779999", kStart, 0));
    rig.Ticks(5);
    ASSERT_EQ(monitor.Pool().size(), 2u);

    ASSERT_TRUE(server.Stop());
    monitor.EventQueue().PushEiaBroken("BOX-A");
    monitor.DrainEvents();
    EXPECT_TRUE(monitor.Pool().empty());
    const auto held = CTicketJournal(rig.AgentOpts().journalPath).Entries();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].ticket.port_no, 0);
    EXPECT_EQ(held[1].ticket.port_no, 2);
    ASSERT_FALSE(monitor.Warnings().empty());
    EXPECT_EQ(monitor.Warnings().front().rfind("BOX-A处于离线状态,请检查![", 0), 0u)
        << monitor.Warnings().front();

    // The box is back and the call on port 0 goes on, while the database is still away.
    rig.LinkBox("BOX-A", kConn + 1, true);
    rig.Bill(kConn + 1, MakeBill(800, 0, BILL_FLAG_MIDDLE, "0101234", kStart, 60));
    EXPECT_EQ(monitor.Pool().size(), 1u);
    EXPECT_FALSE(rig.View().messages.empty()) << "the failed look for cut-off rows is reported";

    ASSERT_TRUE(server.Start());
    EXPECT_EQ(monitor.Agent()->ReplayTicketJournal(), 0);
    EXPECT_EQ(monitor.Agent()->ReplayTicketJournal(), 0);
    EXPECT_EQ(db.Query("select port_no, csn, time_span, valid_flag from tbl_ticket order by port_no"),
              (Rows{{"0", "800", "5", "6"}, {"2", "802", "5", "5"}}))
        << "stored once";
    rig.Ticks(6);
    EXPECT_EQ(Count(db, "csn = 800"), "0") << "the call went on: its cut-off ticket goes";

    rig.Bill(kConn + 1, MakeBill(800, 0, BILL_FLAG_END, "0101234", kStart, 90));
    rig.Bill(kConn + 1, MakeBill(803, 2, BILL_FLAG_MIDDLE, "0779999", "2024-03-01 10:05:00", 0));
    EXPECT_EQ(db.Query("select csn, time_span, valid_flag from tbl_ticket order by csn"),
              (Rows{{"800", "90", "1"}, {"802", "5", "0"}}));
}

TEST(CallPool, ACallThatCanBeKeptNowhereStaysPooledUntilItIsStored) {
    PrivateServer server;
    TestDatabase db(server.Access());
    SeedShop(db);
    MonitorRig rig(db);
    ASSERT_TRUE(rig.Monitor().InitData());
    rig.LinkBox("BOX-A", kConn, true);
    CPortMonitor& monitor = rig.Monitor();
    rig.Bill(kConn, MakeBill(900, 0, BILL_FLAG_MIDDLE, "0101234", kStart, 0));
    rig.Ticks(3);

    // Neither the database nor the journal can take a ticket.
    std::filesystem::create_directory(rig.AgentOpts().journalPath);
    ASSERT_TRUE(server.Stop());
    rig.Bill(kConn, MakeBill(901, 0, BILL_FLAG_MIDDLE, "0101234", "2024-03-01 10:05:00", 0));
    ASSERT_EQ(monitor.Pool().size(), 2u) << "the ended call stays";
    ASSERT_FALSE(monitor.Warnings().empty());
    EXPECT_EQ(monitor.Warnings().front().rfind("话机11话单保存失败,稍后重试![", 0), 0u)
        << monitor.Warnings().front();
    EXPECT_TRUE(rig.View().ended[11].empty());
    rig.Ticks(2);
    ASSERT_EQ(monitor.Pool().size(), 2u);
    EXPECT_EQ(monitor.Pool()[0].time_span, 3u) << "an ended call runs no more";

    std::filesystem::remove(rig.AgentOpts().journalPath);
    ASSERT_TRUE(server.Start());
    rig.Ticks(1);
    ASSERT_EQ(monitor.Pool().size(), 1u);
    EXPECT_EQ(monitor.Pool()[0].csn, 901u);
    EXPECT_EQ(db.Query("select csn, time_span from tbl_ticket"), (Rows{{"900", "3"}}));
    EXPECT_EQ(rig.View().ended[11].size(), 1u);
    for (const std::string& line : monitor.Warnings())
        EXPECT_EQ(line.find("话单保存失败"), std::string::npos) << "the warning goes once the call is kept";
}

}  // namespace
