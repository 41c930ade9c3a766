// What the core takes from the database and the boxes that indexes its tables, the setup
// changes, and the warning list. Run under AddressSanitizer: a write past a table fails.
#include "link/ceiatable.h"
#include "link/ceventqueue.h"
#include "monitor/tests/monitorrig.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace monitortest;
using storetest::TestDatabase;

namespace {

// Connection number the rig links BOX-01 on; the bills must arrive on the same number to reach
// that box.
constexpr std::int16_t kConn = 3;

TEST(MonitorInput, OutOfRangeValuesAreLeftOutAndNothingIsWrittenPastATable) {
    TestDatabase db;
    std::ostringstream seed;
    // 18 boxes, 70 phones on BOX-01 and BOX-02, and phones on ports 64 and 200.
    seed << "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ";
    // 18 boxes for a table that holds 16: BOX-16 is the last entry and BOX-17 is not found.
    for (int i = 1; i <= 18; ++i)
        seed << (i > 1 ? "," : "") << "('BOX-" << (i < 10 ? "0" : "") << i << "', " << i << ", 64)";
    seed << "; INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (1, 'BOX-01', 64, 'x'),"
            " (2, 'BOX-01', 200, 'y')";
    // Phones 10..73 fill BOX-01 ports 0..63, and 74..79 wrap to BOX-02 ports 0..5 ((74-10)%64 =
    // 0). The phone list holds 64, so phone 74 and later are left out, as are phones 1 and 2 on
    // ports 64 and 200.
    for (int id = 10; id < 80; ++id)
        seed << ", (" << id << ", '" << (id < 74 ? "BOX-01" : "BOX-02") << "', " << (id - 10) % 64 << ", '"
             << id << "')";
    seed << ";";
    ASSERT_TRUE(db.Exec(seed.str()));
    MonitorRig rig(db);
    CPortMonitor& monitor = rig.Monitor();
    ASSERT_TRUE(monitor.InitData());

    EXPECT_EQ(monitor.EiaTable().Entry(15).name, "BOX-16");
    EXPECT_EQ(monitor.EiaTable().GetIndexByName("BOX-17"), -1);
    ASSERT_EQ(monitor.Phones().size(), 64u);
    EXPECT_EQ(monitor.Phones().front().phone_id, 10);
    EXPECT_EQ(monitor.Phones().back().phone_id, 73);
    EXPECT_EQ(monitor.PhoneAt("BOX-01", 63), 73);
    EXPECT_EQ(monitor.PhoneAt("BOX-01", 64), -1);
    EXPECT_EQ(monitor.PhoneAt("BOX-02", 0), -1) << "the 65th phone is left out";

    rig.LinkBox("BOX-01", kConn, true);
    CEventQueue& queue = monitor.EventQueue();
    CommFramePortStatus status;
    // A count of 1000 is far beyond the arrays, and ports run 0, 4 and up to 252. Only ports the
    // box has are applied: port 0 (phone 10) and port 60 (phone 70) become locked off-hook, and
    // port 1 (phone 11) keeps state 4.
    status.m_nPort_NUM = 1000;
    for (std::size_t i = 0; i < kMaxPortEntries; ++i) {
        status.m_nPortNo[i] = static_cast<std::uint8_t>(i * 4);  // 0, 4, ... 252
        status.m_nStatus[i] = PORT_OFF_HOOK;
        status.m_nManager[i] = PORT_LOCKED;
    }
    queue.PushPortStatus("BOX-01", status);
    CommFrameEiaLockResult result;
    // An all-ones count and ports from 200 up: only port 1 maps to a phone, so the failure warning
    // names phone 11 alone.
    result.m_nPort_NUM = 0xFFFFFFFF;
    result.m_nLockKind = PORT_LOCKED;
    for (std::size_t i = 0; i < kMaxPortEntries; ++i) {
        result.m_nPortNo[i] = static_cast<std::uint8_t>(200 + i);
        result.m_nFailFlag[i] = 1;
    }
    result.m_nPortNo[0] = 1;
    queue.PushLockResult("BOX-01", result);
    // A failed answer for port 200 has no phone, so its warning names the box and port; it is
    // added last and so sits first in the list.
    queue.PushLockAnswer("BOX-01", LOCK_KIND_CLOSE, 200, 1);
    queue.PushMiddleFrameTimeout(-5);
    queue.PushMiddleFrameTimeout(99999);
    monitor.DrainEvents();
    // Bills for port 200, beyond the box's table: none may enter the pool, not even the end bill.
    rig.Bill(kConn, MakeBill(1, 200, BILL_FLAG_MIDDLE, "0101234", "2024-03-01 10:00:00", 0));
    rig.Bill(kConn, MakeBill(1, 200, BILL_FLAG_MIDDLE, "0101234", "2024-03-01 10:00:00", 30));
    rig.Bill(kConn, MakeBill(1, 200, BILL_FLAG_END, "0101234", "2024-03-01 10:00:00", 40));
    rig.Ticks(12);

    EXPECT_EQ(rig.View().states[10].state, 1);  // port 0
    EXPECT_EQ(rig.View().states[10].picture, "PORTLOCK_OFFHOOK.bmp");
    EXPECT_EQ(rig.View().states[11].state, 4) << "port 1 was not in the report";
    EXPECT_EQ(rig.View().states[70].state, 1);  // port 60
    EXPECT_TRUE(monitor.Pool().empty()) << "a call on a port beyond the table is not pooled";
    std::vector<std::string> warnings(monitor.Warnings().begin(), monitor.Warnings().end());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1].rfind("闭锁EIA,失败话机有：[11] [", 0), 0u) << warnings[1];
    EXPECT_EQ(warnings[0].rfind("BOX-01端口200闭锁失败[", 0), 0u) << warnings[0];
}

TEST(MonitorInput, TheSetupWindowsChangeBoxesAndPhones) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (11, 'BOX-A', 0, '801'),"
        " (31, 'BOX-C', 5, '831');"));
    MonitorRig rig(db);
    CPortMonitor& monitor = rig.Monitor();
    ASSERT_TRUE(monitor.InitData());
    ASSERT_EQ(monitor.Phones().size(), 2u);
    // Phone 31 is loaded although BOX-C is not in the box table yet, so no box position leads to
    // it.
    EXPECT_EQ(monitor.PhoneAt("BOX-C", 5), -1) << "its box is not configured yet";

    // BOX-C takes slot 1 as offline, and the phone already loaded becomes reachable at once.
    monitor.BoxAdded("BOX-C", true);
    EXPECT_EQ(monitor.EiaTable().Entry(1).name, "BOX-C");
    EXPECT_EQ(monitor.EiaTable().Entry(1).state, EIA_STATE_OFFLINE);
    EXPECT_EQ(monitor.PhoneAt("BOX-C", 5), 31) << "its phone had a tile already";
    // Adding a phone that is already there leaves a single entry, still with number 831 at index
    // 1.
    monitor.PhoneAdded("BOX-C", 5, 31);
    EXPECT_EQ(monitor.PhoneAt("BOX-C", 5), 31);
    ASSERT_NE(monitor.StateOf(31), nullptr);
    EXPECT_EQ(monitor.Phones()[1].phone_num, "831");
    // Phone 25 goes between 11 and 31, keeping the list sorted by phone id.
    monitor.PhoneAdded("BOX-C", 6, 25);
    EXPECT_EQ(monitor.Phones()[1].phone_id, 25) << "kept in phone id order";
    monitor.PhoneRemoved(25);
    EXPECT_EQ(monitor.PhoneAt("BOX-C", 6), -1);
    EXPECT_EQ(monitor.StateOf(25), nullptr);

    rig.LinkBox("BOX-A", kConn, true);
    rig.Bill(kConn, MakeBill(1, 0, BILL_FLAG_MIDDLE, "0101234", "2024-03-01 10:00:00", 0));
    ASSERT_EQ(monitor.Pool().size(), 1u);
    const int changes = rig.View().phonesChanged;
    // Removing the box drops its phone's state and its pooled call, and tells the view once that
    // the phones changed.
    monitor.BoxRemoved("BOX-A", 8);
    EXPECT_EQ(rig.View().phonesChanged, changes + 1);
    EXPECT_EQ(monitor.EiaTable().GetIndexByName("BOX-A"), -1);
    EXPECT_EQ(monitor.StateOf(11), nullptr);
    EXPECT_TRUE(monitor.Pool().empty());
    // BOX-A's slot 0 is free again; BOX-D reuses it without inheriting phone 11 at port 0.
    monitor.BoxAdded("BOX-D", false);
    EXPECT_EQ(monitor.EiaTable().Entry(0).name, "BOX-D") << "the free slot is taken";
    EXPECT_EQ(monitor.PhoneAt("BOX-D", 0), -1) << "with nothing of the box before it";
}

TEST(MonitorInput, AWarningReplacesTheLineHoldingItsTextAndGoesOnTop) {
    RecordingView view;
    CPortMonitor monitor(view, database_param{}, AgentOptions{});
    monitor.Warning("BOX-A处于离线状态,请检查!");
    monitor.Warning("话机3闭锁失败");
    // The same text again replaces its old line with a new time stamp and moves it to the top.
    monitor.Warning("BOX-A处于离线状态,请检查!");
    ASSERT_EQ(monitor.Warnings().size(), 2u);
    const std::regex stamped(R"(BOX-A处于离线状态,请检查!\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])");
    EXPECT_TRUE(std::regex_match(monitor.Warnings()[0], stamped)) << monitor.Warnings()[0];
    EXPECT_EQ(monitor.Warnings()[1].rfind("话机3闭锁失败[", 0), 0u);
    // With false, each line holding the text is removed, here the 话机3 failure line.
    monitor.Warning("话机3", false);
    ASSERT_EQ(monitor.Warnings().size(), 1u);
    monitor.ClearWarnings();
    EXPECT_TRUE(monitor.Warnings().empty());
    // Three adds, one removal and one clear each notify the view once.
    EXPECT_EQ(view.warningsChanged, 5);
}

}  // namespace
