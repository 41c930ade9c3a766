/*
 * Builds the harness the monitor tests share. MonitorRig sends the settings store to a private
 * registry, writes the settings the agent reads, and builds a CPortMonitor over a RecordingView.
 * Unless a real clock is asked for, the monitor reads the rig's time, which Ticks moves. LinkBox
 * and Bill inject link events and bill frames, then drain so their effects show on return. Pump
 * runs the timers in real time for the real link library.
 */
#include "monitor/tests/monitorrig.h"

#include "common/cconfig.h"
#include "common/settings.h"
#include "frames/framecodec.h"
#include "link/agentsettings.h"
#include "link/ceiatable.h"
#include "link/ceventqueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

namespace monitortest {

// Records each handled event as the number of its kind, a space and the box name.
void RecordingView::EventHandled(const PortEvent& event, const std::string& boxName) {
    handled.push_back(std::to_string(static_cast<int>(event.kind)) + " " + boxName);
}

void SeedTariff(storetest::TestDatabase& db) {
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('010', 'TH003', 0.25, '北京');"
        "INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1);"
        "INSERT INTO tbl_rule VALUES ('TH003', 1);"));
}

MonitorRig::MonitorRig(storetest::TestDatabase& db, const Options& options) {
    std::filesystem::create_directories(dir_ / "data");
    const std::string registry = dir_ / "registry";
    // The registry variable must be set before CConfig opens the main key and before any setting
    // is written, so all of them land in this rig's directory.
    setenv("K4200_REGISTRY", registry.c_str(), 1);
    CConfig main;
    EXPECT_EQ(main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
    main.Close();
    const database_param param = db.Param();
    EXPECT_TRUE(settings::SetDataBase(param.database));
    EXPECT_TRUE(settings::SetUnix_Socket(param.unix_socket));
    EXPECT_TRUE(settings::SetUserName(param.user));
    EXPECT_TRUE(settings::SetSocketIP("127.0.0.1"));
    EXPECT_TRUE(settings::SetBroadcastIP("127.255.255.255"));
    EXPECT_TRUE(settings::SetBase_Fee("30"));
    options_.settings = ReadAgentSettings;
    // Without a library path the monitor is given one that does not exist, so its link events come
    // only from what the rig pushes.
    options_.libraryPath =
        options.libraryPath.empty() ? dir_ / "missing/libportwire.so" : options.libraryPath;
    options_.journalPath = dir_ / "tickets.journal";
    options_.tariffFolder = dir_ / "data/";
    // The test replays the journal itself, when it wants to.
    options_.journalRetry = std::chrono::hours(1);
    options_.batchPause = 1ms;
    now_ = std::chrono::steady_clock::now();
    CPortMonitor::Clock clock;
    // With realClock the clock stays empty; otherwise the monitor reads now_, set just above.
    if (!options.realClock) clock = [this] { return now_; };
    monitor_ = std::make_unique<CPortMonitor>(view_, param, options_, clock);
}

MonitorRig::~MonitorRig() = default;

void MonitorRig::Ticks(int n) {
    // The fake clock moves one second before each Tick, so each Tick sees one more second, and the
    // drain then applies what the tick queued.
    for (int i = 0; i < n; ++i) {
        Advance(1s);
        monitor_->Tick();
        monitor_->DrainEvents();
    }
}

void MonitorRig::LinkBox(const std::string& name, std::int16_t connNo, bool middleFrames) {
    CEventQueue& queue = monitor_->EventQueue();
    // The found event must come before the connected event for the same connection number; after
    // the drain the box must be online.
    queue.PushEiaFound(name, connNo, middleFrames ? 1 : 0);
    queue.PushEiaConnected(connNo);
    monitor_->DrainEvents();
    ASSERT_TRUE(monitor_->IsOnline(name));
}

void MonitorRig::Bill(std::int16_t connNo, const CommFrameBill& bill) {
    const FrameBytes frame =
        EncodeBillFrame({1, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0},
                        {SINGLE_COMMAND, SINGLE_COMMAND, CMD_BILL}, bill, ByteOrder::Network);
    monitor_->Agent()->OnRecvFrame(static_cast<std::uint16_t>(connNo), frame.data(),
                                   static_cast<std::uint16_t>(frame.size()));
    // An ended call is stored, and its event pushed, on the agent's store stage.
    monitor_->Agent()->SettleStore();
    monitor_->DrainEvents();
}

bool MonitorRig::Pump(const std::function<bool()>& until, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // Tick once per real second and look for missing boxes every 10 s, as the window's timers do,
    // draining events every 20 ms. Returns false if the deadline passes before until() holds.
    auto nextTick = Clock::now() + 1s;
    auto nextLook = Clock::now() + 10s;
    while (!until()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
        monitor_->DrainEvents();
        if (Clock::now() >= nextTick) {
            monitor_->Tick();
            nextTick += 1s;
        }
        if (Clock::now() >= nextLook) {
            monitor_->LookForMissingBoxes();
            nextLook += 10s;
        }
    }
    return true;
}

CommFrameBill MakeBill(std::uint32_t csn, std::uint8_t port, std::uint8_t flag, const std::string& called,
                       const std::string& start, std::uint32_t span) {
    static std::uint32_t frameCsn = 0;
    CommFrameBill bill;
    bill.ulCsn = ++frameCsn;  // each frame new, so none is taken for a repeat
    bill.ulBillCsn = csn;
    bill.usEIA_no = 1;
    bill.usPortNo = port;
    bill.usValidFlag = flag;
    SetFieldText(bill.szCaller, "101");
    SetFieldText(bill.szCalled, called);
    // "YYYY-MM-DD hh:mm:ss" to the box's 14 digits, and the end on the box's clock.
    std::tm when{};
    // tm_isdst = -1 lets mktime decide on daylight saving, so the start plus span converts back to
    // the matching local end time.
    strptime(start.c_str(), "%Y-%m-%d %H:%M:%S", &when);
    when.tm_isdst = -1;
    char text[16] = {};
    std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &when);
    SetFieldText(bill.stStartTime, text);
    const std::time_t end = std::mktime(&when) + span;
    std::tm endLocal{};
    localtime_r(&end, &endLocal);
    std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &endLocal);
    SetFieldText(bill.stEndTime, text);
    bill.ulTimeSpan = span;
    // Whole minutes rounded up, at 30 each: a span of 40 gives 1 minute and a fee of 30, and a
    // span of 61 gives 2 and 60.
    bill.ulTotalCount = (span + 59) / 60;
    bill.ulTotalFee = bill.ulTotalCount * 30;
    return bill;
}

}  // namespace monitortest
