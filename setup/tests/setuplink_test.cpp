// A box set up by its name links with the stand-in box of that name, without a restart.
#include "monitor/cportmonitorbinding.h"
#include "monitor/tests/monitorrig.h"
#include "setup/ceiasetup.h"
#include "store/cdboper.h"
#include "testsupport/childprocess.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

#include <thread>

using monitortest::MonitorRig;
using monitortest::RecordingView;
using storetest::TestDatabase;
using namespace std::chrono_literals;

namespace {

// Gives CDBOper a starter that starts nothing and returns 0.
int NoServiceStart(std::string*) {
    return 0;
}

// Drives the monitor with its timers, as the window does, until the condition holds.
bool Pump(IPortMonitor& monitor, const std::function<bool()>& until, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // The deadline is checked only between waits, so a run can pass the timeout by up to one 20 ms
    // sleep plus a drain or tick.
    const auto deadline = Clock::now() + timeout;
    // Ticks are counted from the start in whole seconds, not from the time of the last tick. A
    // tick that runs late is therefore followed by catch-up ticks on the next passes.
    auto nextTick = Clock::now() + 1s;
    while (!until()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
        // Events are drained on every pass, about every 20 ms, before the condition is tested
        // again.
        monitor.DrainEvents();
        if (Clock::now() >= nextTick) {
            monitor.Tick();
            nextTick += 1s;
        }
    }
    return true;
}

TEST(SetupLink, ABoxAddedByTheNameOfARunningBoxLinksWithinTenSeconds) {
    TestDatabase db;
    // The box program must print its ready line first, so the monitor meets a box that is already
    // running when the record is added.
    ChildProcess box(EIABOX_PROGRAM, {"BOX-N,127.0.0.2,8"});
    ASSERT_TRUE(box.WaitLine("BOX-N ! ready", 20s)) << box.Output();
    MonitorRig rig(db, {.libraryPath = PORTWIRE_LIBRARY, .realClock = true});
    RecordingView view;
    CPortMonitorBinding monitor(view, db.Param(), rig.AgentOpts());
    ASSERT_TRUE(monitor.InitData());
    CDBOper oper(db.Param(), NoServiceStart);
    MessageRecorder messages;

    CEiaSetup boxes(oper, monitor, "RT001");
    ASSERT_TRUE(boxes.LoadTypes());
    // Storing the box goes through CEiaSetup, which holds the monitor. Only that monitor, pumped
    // as the window would pump it, can bring BOX-N online here.
    ASSERT_TRUE(boxes.Add("BOX-N", "8口EIA").saved);
    EXPECT_TRUE(Pump(
        monitor, [&] { return monitor.IsOnline("BOX-N"); }, 10s))
        << box.Output();
    // No message may have been shown at any point on the way.
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
