// k4200-link with the real link library, eiabox or a scripted box, and a real MariaDB: the
// whole road of a call from a box to a rated ticket in the database.
#include "testsupport/dbtestsupport.h"
#include "tools/k4200-link/tests/linkinstance.h"

#include "portwire/udppacket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ctime>
#include <filesystem>
#include <thread>

using namespace linktest;
using storetest::PrivateServer;
using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Two boxes with phones on ports 0 to 2, and the tariff of the rating's worked example: prefix
// 010 has a rule with a local-call formula, 020 has no rule (0.25 yuan a minute), anything
// else takes the default rate of 30 fen a minute.
void SeedShop(TestDatabase& db) {
    // These rows fix the expected results below: 020 at 25 fen a minute gives 125 fen for 250 s (4
    // min 10 s counted as 5 minutes), and the default 30 fen a minute gives 150.
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8), ('BOX-B', 2, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
        " (1, 'BOX-A', 0, '801'), (2, 'BOX-A', 1, '802'), (3, 'BOX-A', 2, '803'),"
        " (4, 'BOX-B', 0, '804'), (5, 'BOX-B', 1, '805'), (6, 'BOX-B', 2, '806');"
        "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES"
        " ('010', 'TH003', 0.25, '北京'), ('020', 'TH004', 0.25, '广州');"
        "INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1);"
        "INSERT INTO tbl_rule VALUES ('TH003', 1);"));
}


std::string Field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "<none>";
    const std::size_t begin = at + name.size() + 2;
    return line.substr(begin, line.find(' ', begin) - begin);
}


TEST(LinkFlow, BoxesLinkAndTheirCallsAreShownAndStoredOnce) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param());
    // Each argument sets up one simulated box as name, address and port count.
    auto boxes = StartEiabox({"--interim", "1", "BOX-A,127.0.0.2,8", "BOX-B,127.0.0.3,8"});
    ChildProcess& link = instance.Start();
    for (const char* box : {"BOX-A", "BOX-B"}) {
        EXPECT_TRUE(link.WaitLine(std::string("found ") + box, kWait)) << link.Output();
        EXPECT_TRUE(link.WaitLine(std::string("connected ") + box, kWait)) << link.Output();
        EXPECT_TRUE(link.WaitLine(std::string("state ") + box + " 51 online", kWait)) << link.Output();
        EXPECT_TRUE(link.WaitLine(std::string("status ") + box + " 0=onhook/unlocked", kWait))
            << link.Output();
    }
    // Lines with "<" in eiabox's output are what a box received; here BOX-A was sent its domain.
    EXPECT_TRUE(boxes->WaitLine("BOX-A < domain", kWait)) << boxes->Output();

    // Waits below start from this line count, so lines printed before the call cannot match.
    const std::size_t from = link.Lines();
    // Port 0 calls 0101234 for 3 seconds, matching the span 00:00:03 checked below.
    boxes->Send("call BOX-A 0 0101234 3");
    const auto start = link.WaitLine("start BOX-A port=0", kWait, from);
    ASSERT_TRUE(start) << link.Output();
    EXPECT_EQ(Field(*start, "fee"), "0.00") << "a formula with an opening period charges nothing at 0 s";
    const auto interim = link.WaitLine("interim BOX-A port=0", kWait, from);
    ASSERT_TRUE(interim) << link.Output();
    EXPECT_EQ(Field(*interim, "fee"), "0.50");
    const auto end = link.WaitLine("end BOX-A port=0", kWait, from);
    ASSERT_TRUE(end) << link.Output();
    EXPECT_EQ(Field(*end, "fee"), "0.50");
    EXPECT_EQ(Field(*end, "type"), "TH003");
    EXPECT_EQ(Field(*end, "span"), "00:00:03");
    // The fee is printed in yuan and stored in fen: 0.50 is stored as 50.
    EXPECT_EQ(
        db.Query("select eia_name, port_no, called, time_span, stime_span, counter, total_fee, call_type,"
                 " valid_flag, pay_flag from tbl_ticket"),
        (Rows{{"BOX-A", "0", "0101234", "3", "00:00:03", "1", "50.000000", "TH003", "1", "0"}}));
    // The csn printed on the end line ties it to the stored row.
    EXPECT_EQ(Field(*end, "csn"), db.Scalar("select csn from tbl_ticket"));
}

TEST(LinkFlow, ABoxSwitchedOnAfterTheStartIsFoundByTheTenSecondSearch) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    // The searches made at start find nothing; only the periodic search can find the box started
    // after them.
    std::this_thread::sleep_for(1s);  // the finds of the start went unanswered
    auto boxes = StartEiabox({"BOX-A,127.0.0.2,8"});
    EXPECT_TRUE(link.WaitLine("state BOX-A 51 online", kWait)) << link.Output() << boxes->Output();
}

TEST(LinkFlow, LockCommandsForAPortAndAWholeBoxComeBackAnswered) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param());
    auto boxes = StartEiabox({"BOX-A,127.0.0.2,8", "BOX-B,127.0.0.3,8,20,7"});
    ChildProcess& link = instance.Start();
    ASSERT_TRUE(link.WaitLine("status BOX-A", kWait)) << link.Output();
    ASSERT_TRUE(link.WaitLine("status BOX-B", kWait)) << link.Output();

    std::size_t from = link.Lines();
    link.Send("lock BOX-A 0");
    // A closed lock is answered "close", an opened one "open".
    EXPECT_TRUE(link.WaitLine("lock BOX-A port=0 close ok", kWait, from)) << link.Output();
    link.Send("status BOX-A");
    EXPECT_TRUE(link.WaitLine("status BOX-A 0=onhook/locked", kWait, from)) << link.Output();
    link.Send("unlock BOX-A 0");
    EXPECT_TRUE(link.WaitLine("lock BOX-A port=0 open ok", kWait, from)) << link.Output();

    // The whole box: one command per phone port, each answered, the box number from its answer.
    from = link.Lines();
    // Only ports 0 to 2 have phones in tbl_phone, so three lock commands go out and port 3 stays
    // unlocked in the status line.
    link.Send("lockbox BOX-B");
    for (int port = 0; port <= 2; ++port) {
        EXPECT_TRUE(link.WaitLine("lock BOX-B port=" + std::to_string(port) + " close ok", kWait, from))
            << link.Output();
    }
    link.Send("status BOX-B");
    EXPECT_TRUE(link.WaitLine(
        "status BOX-B 0=onhook/locked 1=onhook/locked 2=onhook/locked 3=onhook/unlocked", kWait, from))
        << link.Output();
    from = link.Lines();
    link.Send("unlockbox BOX-B");
    for (int port = 0; port <= 2; ++port) {
        EXPECT_TRUE(link.WaitLine("lock BOX-B port=" + std::to_string(port) + " open ok", kWait, from))
            << link.Output();
    }
    // Each command reached its box once.
    EXPECT_EQ(boxes->LinesWith("BOX-A < lock port=0").size(), 1u) << boxes->Output();
    EXPECT_EQ(boxes->LinesWith("BOX-B < lock port=").size(), 3u) << boxes->Output();
    EXPECT_EQ(boxes->LinesWith("BOX-B < unlock port=").size(), 3u) << boxes->Output();
}

TEST(LinkFlow, ABoxWithoutADomainNameIsMarkedFaulty) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param());
    auto boxes = StartEiabox({"BOX-A,127.0.0.2,8,20,1,-"});
    ChildProcess& link = instance.Start();
    EXPECT_TRUE(link.WaitLine("connected BOX-A", kWait)) << link.Output();
    // A box that links but has no domain name gets state 53 and never 51.
    EXPECT_TRUE(link.WaitLine("state BOX-A 53 fault", kWait)) << link.Output();
    EXPECT_TRUE(link.LinesWith("state BOX-A 51").empty()) << link.Output();
}

// The worked example of the rating: a call of 250 seconds to each kind of callee.
TEST(LinkFlow, EndedCallsCarryTheFeeOfTheShopsTariff) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    // A scripted box sends exact bill frames and reads their acknowledgements.
    ScriptedBox box("BOX-A", "127.0.0.2");
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();

    struct Case {
        const char* called;
        const char* fee;  // fen, as stored
        const char* rate;
        const char* counter;
        const char* callType;
        const char* validFlag;
    };
    const Case cases[] = {
        {"0101234", "90.000000", "20.000000", "3", "TH003", "1"},   // formula, local-call charging
        {"0209999", "125.000000", "25.000000", "5", "TH004", "1"},  // prefix without a rule
        {"0779999", "150.000000", "30.000000", "5", "TH002", "0"},  // no prefix: default rate
    };
    // Both serials of each bill take 101, 102 and 103 in turn, so the ticket is found by that csn.
    std::uint32_t csn = 100;
    for (const Case& c : cases) {
        ++csn;
        // Arguments: frame serial, call serial, port, flag, callee, start time, seconds; the ack
        // carries the frame serial.
        ASSERT_TRUE(box.SendBill(MakeBill(csn, csn, 1, BILL_FLAG_END, c.called, BoxTime14(), 250)));
        EXPECT_EQ(box.NextBillAck(), csn);
        // The row may appear after the ack, so it is awaited before it is read.
        ASSERT_TRUE(
            WaitScalar(db, "select count(*) from tbl_ticket where csn = " + std::to_string(csn), "1"));
        EXPECT_EQ(
            db.Query("select total_fee, rate, counter, call_type, valid_flag, stime_span from tbl_ticket"
                     " where csn = " +
                     std::to_string(csn)),
            (Rows{{c.fee, c.rate, c.counter, c.callType, c.validFlag, "00:04:10"}}))
            << c.called;
    }
}

TEST(LinkFlow, ARepeatedBillIsAnsweredTwiceAndStoredOnce) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    ScriptedBox box("BOX-A", "127.0.0.2");
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();

    // Frame 7 carries call 70 on port 2 for 61 seconds; the ack echoes 7 and the end line shows
    // csn=70.
    const CommFrameBill bill = MakeBill(7, 70, 2, BILL_FLAG_END, "0101234", BoxTime14(), 61);
    ASSERT_TRUE(box.SendBill(bill));
    EXPECT_EQ(box.NextBillAck(), 7u);
    // The identical frame is answered again.
    ASSERT_TRUE(box.SendBill(bill));  // the box did not hear the answer
    EXPECT_EQ(box.NextBillAck(), 7u);
    // The same call once more under a new ulCsn: the duplicate check keeps one row, and the
    // screen still hears that the call ended.
    CommFrameBill again = bill;
    again.ulCsn = 8;
    ASSERT_TRUE(box.SendBill(again));
    EXPECT_EQ(box.NextBillAck(), 8u);
    // Three sends give two end lines: the identical resend adds none, while the new frame serial 8
    // gives one.
    ASSERT_TRUE(link.WaitLine("end BOX-A port=2 csn=70", kWait)) << link.Output();
    // Leaves time for any late line before counting.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(link.LinesWith("end BOX-A port=2 csn=70").size(), 2u) << link.Output();
    EXPECT_EQ(db.Scalar("select count(*) from tbl_ticket"), "1");
    EXPECT_EQ(db.Scalar("select count(*) from tbl_dup_check"), "1");
}

TEST(LinkFlow, ABoxWhoseLinkIsReplacedIsLinkedAgainAndItsBillsKeepItsName) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    ScriptedBox box("BOX-A", "127.0.0.2");
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();

    // The box opens a new link with no announcement in between, as it does when it follows a
    // second invite: the old link is reported broken and the new one must be taken as the box's.
    const std::size_t from = link.Lines();
    // A second TCP link to the host port, with no announcement first.
    ASSERT_TRUE(box.Box().Connect(inet_addr("127.0.0.1"), kHostTcpPort));
    ASSERT_TRUE(link.WaitLine("broken BOX-A", kWait, from)) << link.Output();
    // The host must ask the new link for its name, or Link fails.
    ASSERT_TRUE(box.Link()) << "the new link was never asked for its name\n" << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait, from)) << link.Output();
    const auto broken = link.LinesWith("broken BOX-A", from);
    const auto connected = link.LinesWith("connected BOX-A", from);
    // After the reconnect there is exactly one broken and one connected line.
    ASSERT_EQ(broken.size(), 1u) << link.Output();
    ASSERT_EQ(connected.size(), 1u) << link.Output();

    ASSERT_TRUE(box.SendBill(MakeBill(9, 90, 1, BILL_FLAG_END, "0209999", BoxTime14(), 30)));
    EXPECT_EQ(box.NextBillAck(), 9u);
    ASSERT_TRUE(link.WaitLine("end BOX-A port=1 csn=90", kWait, from)) << link.Output();
    // The bill on the new link is stored under the box's name.
    EXPECT_EQ(db.Query("select eia_name, port_no from tbl_ticket"), (Rows{{"BOX-A", "1"}}));
}

// A call to a number without a prefix is rated by default at its start, every second while it
// runs and at its end: the daily log says so once for each call, not once a second.
TEST(LinkFlow, ACallRatedByDefaultIsNotedInTheDailyLogOncePerCall) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    ScriptedBox box("BOX-A", "127.0.0.2");
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();

    // Both calls share the same box start time; they differ by call serial 80 and 81.
    const std::string start = BoxTime14(0);
    for (std::uint32_t call = 0; call < 2; ++call) {
        const std::uint32_t serial = 80 + call;
        const std::size_t from = link.Lines();
        // Frames 1 and 3 open the calls and frames 2 and 4 end them (2*call+1 and 2*call+2).
        ASSERT_TRUE(box.SendBill(MakeBill(2 * call + 1, serial, 0, BILL_FLAG_MIDDLE, "0777123", start, 0)));
        EXPECT_EQ(box.NextBillAck(), 2 * call + 1);
        ASSERT_TRUE(link.WaitLine("start BOX-A port=0", kWait, from)) << link.Output();
        // The running call is rated again with every second of the call timer.
        std::this_thread::sleep_for(2500ms);
        ASSERT_TRUE(box.SendBill(MakeBill(2 * call + 2, serial, 0, BILL_FLAG_END, "0777123", start, 3)));
        EXPECT_EQ(box.NextBillAck(), 2 * call + 2);
        ASSERT_TRUE(link.WaitLine("end BOX-A port=0 csn=" + std::to_string(serial), kWait, from))
            << link.Output();
    }
    // The run is stopped, with exit code 0, before its log folder is read.
    ASSERT_EQ(link.Stop(), 0);

    std::string logText;
    for (const auto& entry : std::filesystem::directory_iterator(instance.Bin() + "/log"))
        logText += testsupport::ReadFile(entry.path());
    std::size_t notes = 0;
    // Each search restarts one character past the last hit, counting every note.
    for (std::size_t at = logText.find("callee is 0777123"); at != std::string::npos;
         at = logText.find("callee is 0777123", at + 1))
        ++notes;
    EXPECT_EQ(notes, 2u) << logText;
}

TEST(LinkFlow, WithThePcClockSwitchOnTheTicketsTakeTheComputersTime) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param(), {.withLibrary = true, .pcClock = true});
    ChildProcess& link = instance.Start();
    // The ready line printed by Run shows the switch.
    ASSERT_TRUE(link.WaitLine("pcclock=on", kWait));
    ScriptedBox box("BOX-A", "127.0.0.2");
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();

    // The box's clock is years off.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(box.SendBill(MakeBill(1, 5, 3, BILL_FLAG_MIDDLE, "0209999", "20010101080000", 0)));
    EXPECT_EQ(box.NextBillAck(), 1u);
    const auto start = link.WaitLine("start BOX-A port=3", kWait);
    ASSERT_TRUE(start) << link.Output();
    ASSERT_TRUE(box.SendBill(MakeBill(2, 5, 3, BILL_FLAG_END, "0209999", "20010101080000", 125)));
    EXPECT_EQ(box.NextBillAck(), 2u);
    ASSERT_TRUE(WaitScalar(db, "select count(*) from tbl_ticket", "1"));
    const std::time_t after = std::time(nullptr);

    auto text = [](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        char out[32];
        std::strftime(out, sizeof(out), "%Y-%m-%d %H:%M:%S", &local);
        return std::string(out);
    };
    // The 19 characters after "start=" are "YYYY-MM-DD HH:MM:SS"; text in this fixed-width form
    // sorts as time does, so plain string comparison bounds it.
    const std::string startTime = start->substr(start->find("start=") + 6, 19);
    EXPECT_GE(startTime, text(before));
    EXPECT_LE(startTime, text(after));
    const Rows row = db.Query(
        "select start_time, end_time, stime_span,"
        " timestampdiff(second, start_time, end_time) from tbl_ticket");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_GE(row[0][1], text(before));
    EXPECT_LE(row[0][1], text(after));
    // The span comes from the bill's 125 seconds, and the start is the end less those 125 seconds,
    // whatever the box's clock says.
    EXPECT_EQ(row[0][2], "00:02:05");
    EXPECT_EQ(row[0][3], "125");
}

TEST(LinkFlow, EveryEndedCallIsStoredExactlyOnceAcrossADatabaseRestart) {
    // A private MariaDB server that the test can stop and start.
    PrivateServer server;
    TestDatabase db(server.Access());
    SeedShop(db);
    LinkInstance instance(db.Param());
    auto boxes = StartEiabox({"--bill-retry", "1", "BOX-A,127.0.0.2,8"});
    ChildProcess& link = instance.Start();
    ASSERT_TRUE(link.WaitLine("status BOX-A", kWait)) << link.Output();

    // One call of one second on the given port; true if its end line appears.
    auto call = [&](int port) {
        const std::size_t from = link.Lines();
        boxes->Send("call BOX-A " + std::to_string(port) + " 0101234 1");
        return link.WaitLine("end BOX-A port=" + std::to_string(port), kWait, from).has_value();
    };
    ASSERT_TRUE(call(0)) << link.Output();
    // Calls 1 and 2 end while the database is down.
    ASSERT_TRUE(server.Stop());
    // Shown as ended although the database cannot take them: they are held on disk.
    EXPECT_TRUE(call(1)) << link.Output();
    EXPECT_TRUE(call(2)) << link.Output();
    ASSERT_TRUE(server.Start());
    // Stored without waiting for another call.
    EXPECT_TRUE(WaitScalar(db, "select count(*) from tbl_ticket", "3")) << link.Output();
    EXPECT_TRUE(call(3)) << link.Output();
    EXPECT_TRUE(WaitScalar(db, "select count(*) from tbl_ticket", "4"));
    EXPECT_EQ(db.Query("select port_no from tbl_ticket order by port_no"),
              (Rows{{"0"}, {"1"}, {"2"}, {"3"}}));
    // One duplicate-check row per call: none was stored twice.
    EXPECT_EQ(db.Scalar("select count(*) from tbl_dup_check"), "4");
}

TEST(LinkFlow, WithoutTheLinkLibraryTheProgramRunsAndEverySendSaysNotReady) {
    TestDatabase db;
    SeedShop(db);
    LinkInstance instance(db.Param(), {.withLibrary = false, .pcClock = false});
    ChildProcess& link = instance.Start();
    EXPECT_TRUE(link.WaitLine("error: the link library is not loaded", kWait)) << link.Output();
    // No box can be online, so a lock command is not sent, and the operator is told.
    link.Send("lock BOX-A 1");
    // The refused lock comes back as a warning line through WarningsChanged.
    EXPECT_TRUE(link.WaitLine("warning BOX-A不在线,闭锁命令未发送,请检查!", kWait)) << link.Output();
    link.Send("find BOX-B");
    // quit ends the loop; Run then returns 0.
    link.Send("quit");
    EXPECT_EQ(link.WaitExit(kWait), 0) << link.Output();
    const std::string trace = instance.TraceText();
    // Each path that needs the library leaves its not-ready line in the trace.
    for (const char* line :
         {"COM-CConnCntl: Load Portwire Dll Fail! error:", "COM-MainProcRun: Portwire module is not ready",
          "COM-FindReq: Portwire module is not ready"}) {
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    }
}

}  // namespace
