// Servers of the tests' own, stopped and started under open connections.
#include "common/messages.h"
#include "store/cdatabase.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <thread>

using storetest::AdminConnection;
using storetest::PrivateServer;
using storetest::Rows;
using storetest::SampleTicket;
using storetest::TestDatabase;
using testsupport::TempDir;

namespace {

TEST(Restart, TheNextStatementAfterAServerRestartSucceeds) {
    // A server of the test's own, so it can be stopped, started and killed without touching other
    // tests.
    PrivateServer server;
    TestDatabase db(server.Access());
    CDBOper oper(db.Param(), [](std::string*) { return 0; });
    TempDir dir;
    CDatabase database(dir / "tickets.journal");
    ASSERT_TRUE(oper.Connected());
    ASSERT_EQ(database.Connect(db.Param()), 1);

    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start());
    // The first statement after a restart succeeds on a connection reopened once, which Reopens
    // counts.
    EXPECT_EQ(oper.Query("select count(*) n from tbl_param_code where param_code like 'TH%'"), 1)
        << oper.ErrorText();
    EXPECT_EQ(oper.FieldValue("n", 1), "10");
    EXPECT_EQ(oper.Connection().Reopens(), 1u);
    // A change also goes through, once: the dropped connection is noticed before it goes out.
    ASSERT_TRUE(db.Exec("update tbl_param_code set param_name = 'x' where param_code = 'TH001'"));
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start());
    // The update appends '+', so a double run would read "x++"; exactly "x+" shows it ran once
    // after the restart.
    EXPECT_EQ(oper.Execute("update tbl_param_code set param_name = concat(param_name, '+')"
                           " where param_code = 'TH001'"),
              1)
        << oper.ErrorText();
    EXPECT_EQ(db.Scalar("select param_name from tbl_param_code where param_code = 'TH001'"), "x+");
    // CDatabase likewise reconnects and stores the ticket at once, returning 1 without holding it.
    EXPECT_EQ(database.StoreTicket(SampleTicket(1), "box"), 1);
    EXPECT_FALSE(database.Journal().HasEntries()) << "stored directly after reopening";
    EXPECT_EQ(db.Scalar("select count(*) from tbl_ticket"), "1");
}

TEST(Restart, TicketsStoredWhileTheServerIsStoppedAppearExactlyOnceAfterwards) {
    PrivateServer server;
    TestDatabase db(server.Access());
    TempDir dir;
    const std::string journal = dir / "tickets.journal";
    {
        CDatabase database(journal);
        ASSERT_EQ(database.Connect(db.Param()), 1);
        ASSERT_EQ(database.StoreTicket(SampleTicket(1), "box"), 1);
        ASSERT_TRUE(server.Stop());
        // With the server stopped every ticket is held, the repeat of 2 included, which makes four
        // journal entries.
        for (std::uint32_t csn : {2u, 3u, 2u, 4u}) {  // the box repeats the bill of call 2
            EXPECT_EQ(database.StoreTicket(SampleTicket(csn), "box"), kDbHeld) << csn;
        }
        EXPECT_EQ(database.Journal().Entries().size(), 4u);
        ASSERT_TRUE(server.Start());
        // The program ends before the database answered again ...
    }
    // The journal file outlives the object that wrote it.
    EXPECT_TRUE(testsupport::FileExists(journal));
    // ... and the next start stores what it held.
    CDatabase next(journal);
    // Connect replays the journal: the repeated call 2 is stored only once, giving csns 1 to 4 and
    // four duplicate-check rows.
    ASSERT_EQ(next.Connect(db.Param()), 1);
    EXPECT_FALSE(next.Journal().HasEntries());
    EXPECT_EQ(db.Query("select csn from tbl_ticket order by csn"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}}));
    EXPECT_EQ(db.Scalar("select count(*) from tbl_dup_check"), "4");

    // While the same program runs on: held tickets go in before the next one.
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(next.StoreTicket(SampleTicket(5), "box"), kDbHeld);
    ASSERT_TRUE(server.Start());
    // The held ticket 5 is stored before ticket 6, and both appear.
    EXPECT_EQ(next.StoreTicket(SampleTicket(6), "box"), 1);
    EXPECT_EQ(db.Query("select csn from tbl_ticket where csn > 4 order by csn"), (Rows{{"5"}, {"6"}}));
    EXPECT_FALSE(next.Journal().HasEntries());
}

// Kills the server outright, as a power cut or the OOM killer would.
bool KillServer(const PrivateServer& server) {
    // Reads the pid the server wrote into its folder and sends SIGKILL, so the server gets no
    // chance to finish its work. It then polls kill(pid, 0) every 10 ms, for about ten seconds at
    // most, and returns true only once the process is gone.
    pid_t pid = 0;
    std::ifstream(server.Folder() + "/mysqld.pid") >> pid;
    if (pid <= 0 || kill(pid, SIGKILL) != 0) return false;
    for (int i = 0; i < 1000 && kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return kill(pid, 0) != 0;
}

TEST(Restart, AGroupCutShortByTheServersDeathIsHeldAndEachCallStoredOnceAfterwards) {
    PrivateServer server;
    TestDatabase db(server.Access());
    TempDir dir;
    CDatabase database(dir / "tickets.journal");
    ASSERT_EQ(database.Connect(db.Param()), 1);
    ASSERT_EQ(database.StoreTicket(SampleTicket(1), "box"), kDbDone);

    // The group stops at its ticket rows, its keys written, until the server dies under it.
    AdminConnection locker(server.Access(), db.Name());
    // A write lock on tbl_ticket held from another connection makes the group's ticket insert
    // wait, so the server can be killed while the group is in progress.
    ASSERT_TRUE(locker.Exec("lock tables tbl_ticket write"));
    // Tickets 102 and 101 repeat the calls of tickets 2 and 1 under new csns; only csns 1 to 4 may
    // exist after the replay.
    CallTicket again = SampleTicket(2);
    again.csn = 102;
    CallTicket earlier = SampleTicket(1);
    earlier.csn = 101;
    std::vector<CDatabase::GroupTicket> group;
    for (const CallTicket& t : {SampleTicket(2), SampleTicket(3), again, earlier, SampleTicket(4)})
        group.push_back({t, "box"});
    // StoreTickets blocks on the lock, so it runs on another thread.
    auto results = std::async(std::launch::async, [&] { return database.StoreTickets(group); });
    AdminConnection watcher(server.Access());
    bool waiting = false;
    // Polls up to 3000 times, 10 ms apart, until the insert shows in the processlist, so the kill
    // lands while the insert is waiting.
    for (int i = 0; i < 3000 && !waiting; ++i) {
        waiting = watcher.Scalar(
                      "select count(*) from information_schema.processlist"
                      " where info like 'insert into tbl_ticket%'") == "1";
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(KillServer(server));
    // The group never finished, so every ticket is reported held and none done.
    EXPECT_EQ(results.get(), (std::vector<int>{kDbHeld, kDbHeld, kDbHeld, kDbHeld, kDbHeld}));
    EXPECT_EQ(database.Journal().Entries().size(), 4u);

    ASSERT_TRUE(server.Start());
    EXPECT_EQ(database.ReplayTicketJournal(), 0);
    EXPECT_EQ(db.Query("select csn from tbl_ticket order by csn"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}}));
    EXPECT_EQ(db.Scalar("select count(*) from tbl_dup_check"), "4");
}

TEST(Restart, WithTheServerStoppedTheFirstStartLaunchesTheServiceAndConnects) {
    PrivateServer server;
    TestDatabase db(server.Access());
    ASSERT_TRUE(server.Stop());
    // Any message box fails the test: a start that succeeds must connect without showing anything.
    struct NoMessages : IMessageSink {
        void Info(const std::string& t) override { ADD_FAILURE() << t; }
        void Error(const std::string& t) override { ADD_FAILURE() << t; }
        bool Confirm(const std::string&) override { return false; }
        int YesNoCancel(const std::string&) override { return kAnswerCancel; }
    } sink;
    // The sink is swapped in only around construction, which is where start-up messages appear.
    IMessageSink* previous = SetMessageSink(&sink);
    int starts = 0;
    // This callback really starts the server and must be called exactly once.
    CDBOper oper(db.Param(), [&](std::string*) {
        ++starts;
        return server.Start() ? 1 : 0;
    });
    SetMessageSink(previous);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(oper.Connected());
    EXPECT_EQ(oper.Query("select 1 one"), 1);
    EXPECT_EQ(oper.FieldValue("one", 1), "1");
}

}  // namespace
