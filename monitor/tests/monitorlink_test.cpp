// The core with the real link library and eiabox boxes in a private network namespace, driven
// by its timers as the window drives it.
#include "link/ceiatable.h"
#include "monitor/tests/monitorrig.h"
#include "testsupport/childprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace monitortest;
using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Each wait on the boxes or the link gives up after 20 seconds.
constexpr auto kWait = std::chrono::milliseconds(20000);

// Starts eiabox with the given arguments. Each argument holding a comma names a box by its first
// field, and the function waits for that box's "<name> ! ready" line before returning. Flags
// without a comma are passed through without a wait.
std::unique_ptr<ChildProcess> StartEiabox(const std::vector<std::string>& args) {
    auto box = std::make_unique<ChildProcess>(EIABOX_PROGRAM, args);
    for (const std::string& arg : args) {
        if (arg.find(',') == std::string::npos) continue;
        EXPECT_TRUE(box->WaitLine(arg.substr(0, arg.find(',')) + " ! ready", kWait)) << box->Output();
    }
    return box;
}

TEST(MonitorLink, LockCommandsReachTheirBoxesAndAnUnreachableBoxIsNamed) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8), ('BOX-B', 2, 8),"
        " ('BOX-C', 3, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
        " (11, 'BOX-A', 0, '801'), (12, 'BOX-A', 1, '802'), (21, 'BOX-B', 0, '811'), (22, 'BOX-B', 2, '812'),"
        " (23, 'BOX-B', 5, '813'), (31, 'BOX-C', 0, '821'), (19, 'BOX-A', 9, '809');"));
    // BOX-A and BOX-B run, while BOX-C is configured but never started, so commands to it must not
    // be sent. BOX-B's spec carries extra fields, and its table entry must end up with eia_no 7.
    auto boxes = StartEiabox({"BOX-A,127.0.0.2,8", "BOX-B,127.0.0.3,8,20,7"});
    MonitorRig rig(db, {.libraryPath = PORTWIRE_LIBRARY, .realClock = true});
    CPortMonitor& monitor = rig.Monitor();
    ASSERT_TRUE(monitor.InitData());
    // Linking happens over time, so the test pumps the monitor's timers until both boxes are
    // online.
    ASSERT_TRUE(rig.Pump([&] { return Linked(rig, "BOX-A") && Linked(rig, "BOX-B"); }, kWait))
        << boxes->Output();
    EXPECT_EQ(monitor.EiaTable().Entry(monitor.EiaTable().GetIndexByName("BOX-B")).eia_no, 7);
    // Phone 23 sits on BOX-B port 5; its state reaching 2 shows that the port states have been
    // reported.
    ASSERT_TRUE(rig.Pump([&] { return rig.View().states[23].state == 2; }, kWait)) << "port states reported";

    struct Case {
        const char* what;
        std::function<bool()> command;
        bool sent;
        std::vector<std::string> frames;    // every line of that kind the boxes print, in order
        std::vector<std::string> warnings;  // the warning lines begin with these, in any order
    };
    // Whole-box and all-box commands go only to ports with a phone, such as BOX-B 0, 2 and 5.
    // Phone 19 is on BOX-A port 9 of an 8-port box, so a command to it is sent but answered as
    // failed.
    const Case cases[] = {
        {"close one port",
         [&] { return monitor.LockPort("BOX-A", 1, true); },
         true,
         {"BOX-A < lock port=1"},
         {}},
        {"open one port",
         [&] { return monitor.LockPort("BOX-A", 1, false); },
         true,
         {"BOX-A < unlock port=1"},
         {}},
        {"close a whole box",
         [&] { return monitor.LockEia("BOX-B", true); },
         true,
         {"BOX-B < lock port=0", "BOX-B < lock port=2", "BOX-B < lock port=5"},
         {}},
        {"open every box",
         [&] { return monitor.LockAllEia(false); },
         true,
         {"BOX-A < unlock port=0", "BOX-A < unlock port=1", "BOX-A < unlock port=9", "BOX-B < unlock port=0",
          "BOX-B < unlock port=2", "BOX-B < unlock port=5"},
         {"BOX-C不在线,开锁命令未发送,请检查!", "话机19开锁失败"}},
        {"a port the box does not have",
         [&] { return monitor.LockPort("BOX-A", 9, true); },
         true,
         {"BOX-A < lock port=9"},
         {"话机19闭锁失败"}},
        {"an offline box",
         [&] { return monitor.LockPort("BOX-C", 0, true); },
         false,
         {},
         {"BOX-C不在线,闭锁命令未发送,请检查!"}},
        {"an offline box, whole",
         [&] { return monitor.LockEia("BOX-C", true); },
         false,
         {},
         {"BOX-C不在线,闭锁命令未发送,请检查!"}},
        {"a box nobody configured",
         [&] { return monitor.LockPort("BOX-X", 0, true); },
         false,
         {},
         {"BOX-X未配置,闭锁命令未发送,请检查!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only lines the boxes print after this point belong to this case.
        const std::size_t from = boxes->Lines();
        monitor.ClearWarnings();
        EXPECT_EQ(c.command(), c.sent);
        // Every command answered (the whole-box ones 100 ms apart), then nothing more.
        const std::size_t answers = c.frames.size();
        EXPECT_TRUE(
            rig.Pump([&] { return boxes->LinesWith("-answer port=", from).size() >= answers; }, kWait));
        // After all answers arrive, wait 300 ms more so that any extra frame shows up in the
        // comparison.
        rig.Pump([] { return false; }, std::chrono::milliseconds(300));
        std::vector<std::string> frames;
        // Drop the text before the box name and sort, since the boxes may print in any order.
        for (const std::string& line : boxes->LinesWith("lock port=", from))
            frames.push_back(line.substr(line.find("BOX-")));
        std::sort(frames.begin(), frames.end());
        EXPECT_EQ(frames, c.frames) << boxes->Output();
        std::vector<std::string> warnings;
        // Cut each warning at its last '[' to strip the time stamp.
        for (const std::string& line : monitor.Warnings())
            warnings.push_back(line.substr(0, line.rfind('[')));
        std::vector<std::string> expected = c.warnings;
        std::sort(warnings.begin(), warnings.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(warnings, expected);
    }
}

// A box killed during calls on ports 0 and 2; port 1 has a call but no phone.
TEST(MonitorLink, AKilledBoxLeavesACutOffTicketForEveryPortWithAPhone) {
    TestDatabase db;
    SeedTariff(db);
    ASSERT_TRUE(
        db.Exec("INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
                "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
                " (11, 'BOX-A', 0, '801'), (13, 'BOX-A', 2, '803');"));
    auto boxes = StartEiabox({"--interim", "1", "BOX-A,127.0.0.2,8"});
    MonitorRig rig(db, {.libraryPath = PORTWIRE_LIBRARY, .realClock = true});
    CPortMonitor& monitor = rig.Monitor();
    ASSERT_TRUE(monitor.InitData());
    ASSERT_TRUE(rig.Pump([&] { return Linked(rig, "BOX-A"); }, kWait)) << boxes->Output();
    // Three calls: ports 0 and 2 have phones and port 1 has none, so the pool is expected to hold
    // two.
    boxes->Send("call BOX-A 0 0101234 600");
    boxes->Send("call BOX-A 1 0101234 600");
    boxes->Send("call BOX-A 2 0779999 600");
    // Wait until both pooled calls have run at least 3 seconds, so the cut-off tickets carry that
    // much time.
    ASSERT_TRUE(rig.Pump(
        [&] {
            return monitor.Pool().size() == 2 && monitor.Pool()[0].time_span >= 3 &&
                   monitor.Pool()[1].time_span >= 3;
        },
        kWait));

    boxes.reset();  // the box ends (and with it its link) without a word about its calls
    // The monitor must notice the lost link by itself through the pumped timers.
    ASSERT_TRUE(rig.Pump([&] { return !monitor.IsOnline("BOX-A"); }, kWait));
    EXPECT_TRUE(monitor.Pool().empty());
    // Each pooled call is stored as a ticket. Port 0's number matches the seeded 010 tariff and
    // port 2's does not, and the two rows carry valid_flag 6 and 5.
    EXPECT_EQ(db.Query("select port_no, valid_flag, time_span >= 3 from tbl_ticket order by port_no"),
              (Rows{{"0", "6", "1"}, {"2", "5", "1"}}));
    ASSERT_FALSE(monitor.Warnings().empty());
    EXPECT_EQ(monitor.Warnings().front().rfind("BOX-A处于离线状态,请检查!", 0), 0u)
        << monitor.Warnings().front();
    // Phone 11's state goes back to 4 once its box is offline.
    EXPECT_EQ(rig.View().states[11].state, 4);
}

}  // namespace
