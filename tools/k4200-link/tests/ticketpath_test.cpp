// Bills that once went wrong on their way to the database: a bill sent again under the
// computer's clock, box text in GBK, and a bill whose ticket can be kept nowhere.
#include "testsupport/dbtestsupport.h"
#include "tools/k4200-link/tests/linkinstance.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <thread>

using namespace linktest;
using storetest::AdminConnection;
using storetest::PrivateServer;
using storetest::Rows;
using storetest::TestDatabase;

namespace {

// "盒子A" as the box sends it (GBK).
const std::string kGbkBoxName = "\xBA\xD0\xD7\xD3"
                                "A";

void SeedBoxes(TestDatabase& db) {
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8), ('盒子A', 2, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
        " (1, 'BOX-A', 0, '800'), (2, 'BOX-A', 1, '801'), (3, '盒子A', 0, '810');"));
}



TEST(TicketPath, ABillSentAgainUnderThePcClockIsChargedOnce) {
    TestDatabase db;
    SeedBoxes(db);
    LinkInstance instance(db.Param(), {.withLibrary = true, .pcClock = true});
    ChildProcess& link = instance.Start();
    ScriptedBox box("BOX-A", "127.0.0.2");
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();

    const std::string start = BoxTime14(1);
    const CommFrameBill port0 = MakeBill(1, 501, 0, BILL_FLAG_END, "0101234", start, 61);
    ASSERT_TRUE(box.SendBill(port0));
    EXPECT_EQ(box.NextBillAck(), 1u);
    ASSERT_TRUE(WaitScalar(db, "select count(*) from tbl_ticket", "1"));

    // The answer was lost with the link: the box links again and sends the bill once more,
    // seconds later by the computer's clock.
    box.Box().CloseLink();
    ASSERT_TRUE(link.WaitLine("broken BOX-A", kWait)) << link.Output();
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(box.SendBill(port0));
    EXPECT_EQ(box.NextBillAck(), 1u);

    // Behind another port's bill, so the box table's last serial does not catch it.
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(box.SendBill(MakeBill(2, 502, 1, BILL_FLAG_END, "0209999", start, 30)));
    EXPECT_EQ(box.NextBillAck(), 2u);
    ASSERT_TRUE(box.SendBill(port0));
    EXPECT_EQ(box.NextBillAck(), 1u);

    ASSERT_TRUE(WaitScalar(db, "select count(*) from tbl_ticket", "2"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(db.Query("select port_no, count(*) from tbl_ticket group by port_no order by port_no"),
              (Rows{{"0", "1"}, {"1", "1"}}));
}

TEST(TicketPath, BoxTextInGbkIsStoredDecodedAndABadByteRefusesNothing) {
    TestDatabase db;
    SeedBoxes(db);
    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    ScriptedBox box(kGbkBoxName, "127.0.0.3", 2);
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state 盒子A 51", kWait)) << link.Output();

    CommFrameBill bill = MakeBill(1, 601, 0, BILL_FLAG_END, "138\xFF" "0001", BoxTime14(1), 61);
    ASSERT_TRUE(box.SendBill(bill));
    EXPECT_EQ(box.NextBillAck(), 1u);
    ASSERT_TRUE(WaitScalar(db, "select count(*) from tbl_ticket", "1")) << link.Output();
    EXPECT_EQ(db.Query("select eia_name, port_no, called from tbl_ticket"),
              (Rows{{"盒子A", "0", "138\xEF\xBF\xBD" "0001"}}));
}

TEST(TicketPath, ABillWhoseTicketCanBeKeptNowhereIsNotAnsweredAndComesAgain) {
    PrivateServer server;
    TestDatabase db(server.Access());
    SeedBoxes(db);
    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    ScriptedBox box("BOX-A", "127.0.0.2");
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();

    // No journal can be written (a folder stands where it goes) and the database is down.
    std::filesystem::create_directory(instance.Bin() + "/tickets.journal");
    ASSERT_TRUE(server.Stop());
    const CommFrameBill bill = MakeBill(5, 701, 0, BILL_FLAG_END, "0101234", BoxTime14(1), 61);
    ASSERT_TRUE(box.SendBill(bill));
    EXPECT_EQ(box.NextBillAck(3000ms), std::nullopt) << "answered a bill that was kept nowhere";

    // The box sends it again once the database is back: stored, answered, and only once.
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(box.SendBill(bill));
    EXPECT_EQ(box.NextBillAck(), 5u);
    EXPECT_EQ(db.Scalar("select count(*) from tbl_ticket"), "1");
}

// The program dies with an ended call's group in flight: before its commit (the group waits for
// the ticket table) or after it (stored, answer not yet heard). Either way the box was not
// answered, sends the bill to the next run, and the call is stored once.
TEST(TicketPath, AProgramKilledBeforeOrAfterItsCommitStoresEachCallSentAgainOnce) {
    TestDatabase db;
    SeedBoxes(db);
    LinkInstance instance(db.Param());
    ScriptedBox box("BOX-A", "127.0.0.2");
    auto restart = [&](ChildProcess* running) {
        if (running != nullptr) {
            kill(running->Pid(), SIGKILL);
            EXPECT_TRUE(running->WaitExit(kWait).has_value());
            box.Box().CloseLink();
        }
        ChildProcess& link = instance.Start();
        EXPECT_TRUE(box.Link()) << link.Output();
        EXPECT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();
        return &link;
    };
    const std::string start = BoxTime14(1);
    const CommFrameBill committed = MakeBill(1, 801, 0, BILL_FLAG_END, "0101234", start, 61);
    const CommFrameBill waiting = MakeBill(2, 802, 1, BILL_FLAG_END, "0209999", start, 30);

    ChildProcess* link = restart(nullptr);
    ASSERT_TRUE(box.SendBill(committed));
    ASSERT_TRUE(WaitScalar(db, "select count(*) from tbl_ticket", "1"));
    link = restart(link);
    ASSERT_TRUE(box.SendBill(committed));
    EXPECT_EQ(box.NextBillAck(), 1u);

    AdminConnection locker(db.Server(), db.Name());
    ASSERT_TRUE(locker.Exec("lock tables tbl_ticket write"));
    ASSERT_TRUE(box.SendBill(waiting));
    ASSERT_TRUE(WaitScalar(db,
                           "select count(*) from information_schema.processlist where db = '" + db.Name() +
                               "' and info like 'insert into tbl_ticket%'",
                           "1"));
    EXPECT_EQ(box.NextBillAck(300ms), std::nullopt) << "answered before its ticket was stored";
    link = restart(link);
    ASSERT_TRUE(locker.Exec("unlock tables"));
    ASSERT_TRUE(box.SendBill(waiting));
    EXPECT_EQ(box.NextBillAck(), 2u);
    ASSERT_TRUE(box.SendBill(committed));
    EXPECT_EQ(box.NextBillAck(), 1u);

    EXPECT_EQ(db.Query("select csn, count(*) from tbl_ticket group by csn order by csn"),
              (Rows{{"801", "1"}, {"802", "1"}}));
    EXPECT_EQ(db.Scalar("select count(*) from tbl_dup_check"), "2");
}

}  // namespace
