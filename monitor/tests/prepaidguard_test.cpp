// Booths that paid a deposit stop at their balance: calls from the stand-in box, deposits taken
// through the cashier's core, the lock sent to the box and logged.
#include "cashier/cprechargemgrcore.h"
#include "link/ceiatable.h"
#include "monitor/tests/monitorrig.h"
#include "store/cdboper.h"
#include "testsupport/childprocess.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace monitortest;
using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Bounds every wait in this file, for the box process's ready line and for each Pump, at 20 s.
constexpr auto kWait = std::chrono::milliseconds(20000);

// Takes a deposit the way the counter does: a connection and cashier core of its own, the booth
// chosen by its phone id, then the amount in yuan text under operator "op". SetPhone must return 1
// and the deposit must finish as kDone. A failed ASSERT here returns only from this helper, though
// gtest still records the failure.
void Deposit(TestDatabase& db, const std::string& yuan, int phoneId) {
    CDBOper oper(db.Param(), NoServiceStart);
    CPreChargeMgrCore core(oper, nullptr);
    ASSERT_EQ(core.SetPhone(std::to_string(phoneId)), 1);
    ASSERT_EQ(core.AddPreCharge(yuan, std::to_string(phoneId), "op"), CPreChargeMgrCore::Outcome::kDone);
}

// Scans the monitor's pool of running calls for the first one on the port and gives its length in
// seconds. It returns -1 when the port has no running call, a value no case ever waits for.
long long SecondsOfCall(const CPortMonitor& monitor, int port) {
    for (const CallTicket& call : monitor.Pool()) {
        if (call.port_no == port) return call.time_span;
    }
    return -1;
}

// Four booths call 020 at 0.50 yuan a started minute, side by side, while the core ticks.
TEST(PrepaidGuard, ACallStopsWhenItHasUsedTheDepositLessWhatTheBoothOwes) {
    // 020 costs 0.50 yuan a started minute. BOX-A has 8 ports, with booths 11 to 14 on ports 0 to
    // 3. Booth 13 still owes an unpaid ticket of 50 fen.
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('020', 'TH004', 0.5, '广州');"
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (11, 'BOX-A', 0, '801'),"
        " (12, 'BOX-A', 1, '802'), (13, 'BOX-A', 2, '803'), (14, 'BOX-A', 3, '804');"
        // An earlier call of booth 13 is still owed.
        "INSERT INTO tbl_ticket (eia_name, port_no, csn, called, start_time, time_span, total_fee, pay_flag)"
        " VALUES ('BOX-A', 2, 77, '0201234', '2024-03-01 10:00:00', 60, 50, '0');"));
    MessageRecorder messages;
    // Only booths 11, 12 and 13 are given a deposit, so booth 14 stays unguarded.
    Deposit(db, "1", 11);
    Deposit(db, "1", 12);
    Deposit(db, "1", 13);

    // Worked numbers for lockedAt. Booth 11 has 1.00 / 0.50 = 2 minutes, so 120. Booth 12 has 1.00
    // + 0.50 = 1.50, three minutes, so 180. Booth 13 has 1.00 - 0.50 owed = 0.50, one minute, so
    // 60.
    struct Case {
        const char* what;
        int phone;
        int port;
        long long furtherDepositAt;  // seconds into the call; 0 none
        long long lockedAt;          // seconds into the call when the lock goes; 0 never
    };
    const Case cases[] = {
        {"a deposit of 1.00 lasts two minutes", 11, 0, 0, 120},
        {"a further 0.50 during the call adds a minute", 12, 1, 50, 180},
        {"what the booth owes comes off the deposit", 13, 2, 0, 60},
        {"a booth without a deposit calls as before", 14, 3, 0, 0},
    };

    // The box's name and port count match the tbl_eia_info row, so the monitor can link it once it
    // is ready.
    auto box = std::make_unique<ChildProcess>(
        EIABOX_PROGRAM, std::vector<std::string>{"--interim", "3600", "BOX-A,127.0.0.2,8"});
    ASSERT_TRUE(box->WaitLine("BOX-A ! ready", kWait)) << box->Output();
    // The box runs in real time, so the rig runs on the steady clock instead of the test clock.
    MonitorRig rig(db, {.libraryPath = PORTWIRE_LIBRARY, .realClock = true});
    CPortMonitor& monitor = rig.Monitor();
    monitor.SetPrepaidGuard({true, 1});
    ASSERT_TRUE(monitor.InitData());
    ASSERT_TRUE(rig.Pump([&] { return Linked(rig, "BOX-A"); }, kWait)) << box->Output();
    // The last number is the call's length in seconds. Each call of 3000 s outlasts the 240 ticks
    // below.
    for (const Case& c : cases) box->Send("call BOX-A " + std::to_string(c.port) + " 0201234 3000");
    // Ticking starts only once all four calls are pooled, so every booth is tracked from the first
    // tick.
    ASSERT_TRUE(rig.Pump([&] { return monitor.Pool().size() == 4; }, kWait)) << box->Output();

    // Each map keeps the call second at which a state was first seen. The count checks below keep
    // a later tick from overwriting it.
    std::map<int, long long> lockedAt;
    std::map<int, long long> warnedAt;
    std::map<int, long long> firstTick;
    // 240 ticks run past the latest expected lock, booth 12's at 180 s.
    for (int tick = 0; tick < 240; ++tick) {
        rig.Ticks(1);
        for (const Case& c : cases) {
            const long long seconds = SecondsOfCall(monitor, c.port);
            // A call may already be some seconds old at the first tick. A warning whose minute has
            // already begun is then expected at this value.
            if (tick == 0) firstTick[c.phone] = seconds;
            // The further 0.50 is taken on the tick the call reaches 50 s, through a connection
            // separate from the monitor's.
            if (c.furtherDepositAt != 0 && seconds == c.furtherDepositAt) Deposit(db, "0.5", c.phone);
            const PrepaidCall state = monitor.PrepaidOf(c.phone);
            if (state.locked && !lockedAt.count(c.phone)) lockedAt[c.phone] = seconds;
            if (state.warning && !warnedAt.count(c.phone)) warnedAt[c.phone] = seconds;
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A booth missing from lockedAt reads as 0, the case's value for never.
        EXPECT_EQ(lockedAt.count(c.phone) ? lockedAt[c.phone] : 0, c.lockedAt);
        // The warning comes a minute before the end, or at once when less is left.
        EXPECT_EQ(warnedAt.count(c.phone) ? warnedAt[c.phone] : 0,
                  c.lockedAt == 0 ? 0 : std::max(c.lockedAt - 60, firstTick[c.phone]));
        EXPECT_EQ(rig.View().prepaid[c.phone].locked, c.lockedAt != 0) << "the tile says why";
        const std::string lockLine = "BOX-A < lock port=" + std::to_string(c.port);
        if (c.lockedAt != 0) {
            // The lock travels to the box over the link, so the test pumps until the box prints
            // the line.
            EXPECT_TRUE(rig.Pump([&] { return !box->LinesWith(lockLine, 0).empty(); }, kWait))
                << box->Output();
            const std::string booth = "话机" + std::to_string(c.phone);
            // Exactly one CZ007 log row per locked booth, its memo beginning with the booth's
            // text.
            EXPECT_EQ(db.Scalar("select count(*) from tbl_sys_log where oper_type = 'CZ007' and memo like '" +
                                booth + "预存款已用完%'"),
                      "1");
            const auto& warnings = monitor.Warnings();
            for (const char* line : {"预存款即将用完!", "预存款已用完,端口已闭锁"}) {
                // rfind(..., 0) == 0 checks that some warning starts with the booth text followed
                // by the line.
                EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
                    return w.rfind(booth + line, 0) == 0;
                })) << line;
            }
        } else {
            EXPECT_TRUE(box->LinesWith(lockLine, 0).empty());
            EXPECT_FALSE(rig.View().prepaid[c.phone].guarded);
        }
    }
    // One CZ007 row for each of the three booths with a deposit, and none for booth 14.
    EXPECT_EQ(db.Scalar("select count(*) from tbl_sys_log where oper_type = 'CZ007'"), "3");

    // Unlocked at the counter, the booth calls on without being locked again for the same money.
    ASSERT_TRUE(monitor.LockPort("BOX-A", 0, false));
    EXPECT_FALSE(monitor.PrepaidOf(11).locked);
    EXPECT_FALSE(rig.View().prepaid[11].locked);
    // Five more seconds of the same call bring no second lock line and no new log row.
    rig.Ticks(5);
    EXPECT_FALSE(monitor.PrepaidOf(11).locked);
    EXPECT_EQ(box->LinesWith("BOX-A < lock port=0", 0).size(), 1u) << box->Output();
    EXPECT_EQ(db.Scalar("select count(*) from tbl_sys_log where oper_type = 'CZ007'"), "3");
}

// Switched off, the guard leaves every booth alone, deposit or not.
TEST(PrepaidGuard, SwitchedOffNothingIsLocked) {
    // One booth with a 0.50 deposit, and SetPrepaidGuard is never called in this test.
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('020', 'TH004', 0.5, '广州');"
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (11, 'BOX-A', 0, '801');"));
    MessageRecorder messages;
    Deposit(db, "0.5", 11);
    auto box = std::make_unique<ChildProcess>(
        EIABOX_PROGRAM, std::vector<std::string>{"--interim", "3600", "BOX-A,127.0.0.2,8"});
    ASSERT_TRUE(box->WaitLine("BOX-A ! ready", kWait)) << box->Output();
    MonitorRig rig(db, {.libraryPath = PORTWIRE_LIBRARY, .realClock = true});
    CPortMonitor& monitor = rig.Monitor();
    ASSERT_TRUE(monitor.InitData());
    ASSERT_TRUE(rig.Pump([&] { return Linked(rig, "BOX-A"); }, kWait)) << box->Output();
    box->Send("call BOX-A 0 0201234 3000");
    ASSERT_TRUE(rig.Pump([&] { return monitor.Pool().size() == 1; }, kWait)) << box->Output();
    // 150 ticks run well past the one minute that 0.50 would buy.
    rig.Ticks(150);
    // At least 150, since the call may have run before ticking began.
    EXPECT_GE(SecondsOfCall(monitor, 0), 150);
    EXPECT_FALSE(monitor.PrepaidOf(11).guarded);
    // The view was never given a prepaid state for booth 11.
    EXPECT_EQ(rig.View().prepaid.count(11), 0u);
    EXPECT_TRUE(box->LinesWith("lock port=", 0).empty()) << box->Output();
}

}  // namespace
