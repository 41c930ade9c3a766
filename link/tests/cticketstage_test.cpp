// The store stage against a real database: what it answers, when, and in which order.
#include "link/cticketstage.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using storetest::AdminConnection;
using storetest::SampleTicket;
using storetest::TestDatabase;
using testsupport::TempDir;

namespace {

// Holds the first insert behind a table lock so work piles up in the stage, then checks that
// answers come only after their commit and that steps keep their place.
TEST(TicketStage, ATicketIsAnsweredOnlyOnceCommittedAndStepsKeepTheirPlaceBehindIt) {
    TestDatabase db;
    TempDir dir;
    CDatabase database(dir / "tickets.journal");
    ASSERT_EQ(database.Connect(db.Param()), 1);
    // Another connection sees a ticket only once it is committed.
    AdminConnection other(db.Server(), db.Name());
    std::vector<std::string> happened;
    // Each answer records its name, its result and how many rows for that called value another
    // connection already sees, so an answer given before its commit would show a count of 0.
    auto done = [&](std::string name, const CallTicket& ticket) {
        return [&, name, called = std::string(ticket.called)](int result) {
            happened.push_back(
                name + " " + std::to_string(result) + " " +
                other.Scalar("select count(*) from tbl_ticket where called = '" + called + "'"));
        };
    };
    CTicketStage stage(database, 100, 2);
    stage.InTurn([&] { happened.push_back("step 1"); });
    EXPECT_EQ(happened, std::vector<std::string>{"step 1"}) << "with nothing waiting a step runs at once";

    AdminConnection locker(db.Server(), db.Name());
    // A write lock held by another connection makes the stage's insert of the first ticket block
    // until the unlock below.
    ASSERT_TRUE(locker.Exec("lock tables tbl_ticket write"));
    const CallTicket first = SampleTicket(1);
    ASSERT_TRUE(stage.Store(first, "box", done("ticket 1", first)));
    bool stalled = false;
    // Polls up to 1500 times at 10 ms, about 15 s, until the server shows the insert of the first
    // ticket waiting on the lock.
    for (int i = 0; i < 1500 && !stalled; ++i) {
        stalled = other.Scalar("select count(*) from information_schema.processlist where db = '" +
                               db.Name() + "' and info like 'insert into tbl_ticket%'") == "1";
        if (!stalled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(stalled);
    const CallTicket second = SampleTicket(2);
    // Same called value as the second ticket but another csn; its answer below is 2 and the table
    // still ends with one row for that called value.
    CallTicket again = second;
    again.csn = 102;
    ASSERT_TRUE(stage.Store(second, "box", done("ticket 2", second)));
    // Queued behind the second ticket, this step must run after that ticket's answer and before
    // the answer of its repeat.
    stage.InTurn([&] { happened.push_back("step 2"); });
    ASSERT_TRUE(stage.Store(again, "box", done("ticket 2 again", again)));
    EXPECT_FALSE(stage.Store(SampleTicket(3), "box", done("ticket 3", SampleTicket(3))))
        << "two tickets wait already";
    EXPECT_EQ(happened.size(), 1u) << "something was answered before its commit";

    ASSERT_TRUE(locker.Exec("unlock tables"));
    stage.WaitIdle();
    EXPECT_EQ(happened, (std::vector<std::string>{"step 1", "ticket 1 1 1", "ticket 2 1 1", "step 2",
                                                  "ticket 2 again 2 1"}));
    EXPECT_EQ(db.Scalar("select count(*) from tbl_ticket"), "2");
}

// Ends the stage with five tickets waiting; its destruction must still store and answer every one,
// each with kDbDone.
TEST(TicketStage, WhatWaitsWhenTheStageEndsIsStoredAndAnswered) {
    TestDatabase db;
    TempDir dir;
    CDatabase database(dir / "tickets.journal");
    ASSERT_EQ(database.Connect(db.Param()), 1);
    std::vector<int> results;
    {
        CTicketStage stage(database, 2, 100);
        for (std::uint32_t csn = 1; csn <= 5; ++csn)
            ASSERT_TRUE(
                stage.Store(SampleTicket(csn), "box", [&](int result) { results.push_back(result); }));
    }
    EXPECT_EQ(results, (std::vector<int>{kDbDone, kDbDone, kDbDone, kDbDone, kDbDone}));
    EXPECT_EQ(db.Scalar("select count(*) from tbl_ticket"), "5");
}

}  // namespace
