#include "link/ccalltariffs.h"

#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(CallTariffs, EachCallKeepsTheTablesItStartedWithUntilItEnds) {
    storetest::TestDatabase db;
    testsupport::TempDir dir;
    CRate rate(dir / "data/", db.Param(), 30);
    CCallTariffs calls;
    const CCallTariffs::Clock::time_point t0{};

    const CRate::Tables before = calls.Hold("BOX-A", 0, 701, rate, t0);
    ASSERT_TRUE(rate.Reload().switched);
    const CRate::Tables after = rate.CurrentTables();
    ASSERT_NE(before, after);

    EXPECT_EQ(calls.Hold("BOX-A", 0, 701, rate, t0 + 1s), before) << "its next bill";
    EXPECT_EQ(calls.Hold("BOX-B", 0, 701, rate, t0 + 1s), after) << "another box's call of the same serial";
    // A newer call on the port: the older one keeps its tables for the program's own end of it.
    EXPECT_EQ(calls.Hold("BOX-A", 0, 702, rate, t0 + 2s), after);
    EXPECT_EQ(calls.Hold("BOX-A", 0, 701, rate, t0 + 3s), before);
    calls.Release("BOX-A", 0, 701);
    EXPECT_EQ(calls.Count(), 2u);

    // An older call nothing asks for is forgotten once a newer call on its port has begun.
    calls.Hold("BOX-C", 5, 800, rate, t0);
    calls.Hold("BOX-C", 5, 801, rate, t0 + CCallTariffs::kSupersededHold + 1s);
    EXPECT_EQ(calls.Count(), 3u) << "BOX-C's call 800 dropped";
    // A call silent for half a day has lost its end.
    calls.Hold("BOX-D", 0, 900, rate, t0 + CCallTariffs::kIdleHold + 1min);
    EXPECT_EQ(calls.Count(), 2u);
}

}  // namespace
