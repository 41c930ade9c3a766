/*
 * Tests the module runtime: routing between registered CModule instances, queue growth in a module
 * that has not started, timers, the trace switches, and the log and trace file writers with their
 * purging of old files. RecordingModule stores every message and timer act under its mutex and
 * signals a condition variable, so a test can wait for a count for up to 5 s. Age backdates a
 * file's times, so purge rules based on age can be tested without waiting. The router and the
 * timer manager are process-wide singletons, so each test unregisters what it registers and turns
 * the trace switches off again.
 */
#include "common/crashreport.h"
#include "fetch/module/cmodule.h"
#include "fetch/module/cmodulemsg.h"
#include "fetch/module/cmsgrouter.h"
#include "fetch/module/ctimermanager.h"
#include "fetch/module/moduleids.h"
#include "fetch/util/cfetchlog.h"
#include "fetch/util/ctracemod.h"
#include "fetch/util/fetchoutput.h"
#include "testsupport/testsupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A started module that keeps every message it is given.
class RecordingModule : public CModule {
public:
    explicit RecordingModule(std::uint32_t id) : id_(id) {}
    // Shuts the module down before the mutex and vectors that DefaultMsgProc and OnTimer use are
    // destroyed.
    ~RecordingModule() override { Shutdown(); }
    std::uint32_t ModuleId() const override { return id_; }

    // Waits until count messages arrived; the texts of their bodies.
    std::vector<CModuleMsg> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        // Gives up after 5 s even if fewer messages arrived, so callers check the size. It returns
        // copies of all messages so far, which may be more than count.
        arrived_.wait_for(guard, std::chrono::seconds(5), [&] { return messages_.size() >= count; });
        return messages_;
    }
    std::vector<const void*> Ticks() {
        std::lock_guard<std::mutex> guard(lock_);
        return ticks_;
    }

protected:
    void DefaultMsgProc(CModuleMsg& msg) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Stores a copy, so the original stays with its caller.
        messages_.push_back(msg);
        arrived_.notify_all();
    }
    void OnTimer(const void* act) override {
        std::lock_guard<std::mutex> guard(lock_);
        ticks_.push_back(act);
    }

private:
    std::uint32_t id_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<CModuleMsg> messages_;
    std::vector<const void*> ticks_;
};

std::string Body(const CModuleMsg& msg) {
    return std::string(msg.data.begin(), msg.data.end());
}

void Age(const std::string& path, int days) {
    // 86400 seconds per day; the access time and the modification time are both set to that
    // moment.
    const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(CMsgRouter, DeliversForwardsAndDropsAsTheTablesSay) {
    // Turns plain tracing on, so routing produces trace texts for the trace module.
    SetTraceSwitches(1, 0);
    RecordingModule trace(moduleids::kTrace);
    RecordingModule account(26);
    ASSERT_TRUE(CMsgRouter::Instance().Register(moduleids::kTrace, &trace));
    ASSERT_TRUE(CMsgRouter::Instance().Register(26, &account));
    // A second Register of an id fails, even with the same module.
    EXPECT_FALSE(CMsgRouter::Instance().Register(26, &account)) << "an id is registered once";
    ASSERT_TRUE(trace.Startup());
    ASSERT_TRUE(account.Startup());
    trace.WaitFor(2);  // the two "Started." lines

    // To a module nobody registered: traced with both tracing names and deleted.
    CMsgRouter::Instance().Route(new CModuleMsg(9, moduleids::kClient, 21, 3));
    auto texts = trace.WaitFor(3);
    ASSERT_EQ(texts.size(), 3u);
    // Index 2, because the two startup lines came first.
    EXPECT_EQ(Body(texts[2]), "(TYPE : 9,STATUS : 0,LEN : 3) [MODULE_CLIENT] -> [MODULE_SERVER]");

    // To the log module: the first registered stand-in takes it, from the alarm module.
    CMsgRouter::Instance().Route(new CModuleMsg(22, 20, moduleids::kLog, 1));
    auto forwarded = account.WaitFor(1);
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].to, 26u);
    EXPECT_EQ(forwarded[0].from, moduleids::kAlarm);

    // Without a trace module a trace text is dropped quietly (and freed: the leak check sees it).
    ASSERT_TRUE(CMsgRouter::Instance().Unregister(moduleids::kTrace));
    // Unregistering an id that is no longer registered returns false.
    EXPECT_FALSE(CMsgRouter::Instance().Unregister(moduleids::kTrace));
    FetchTrace("nobody reads this");
    CMsgRouter::Instance().Route(new CModuleMsg(9, moduleids::kClient, 21, 3));
    ASSERT_TRUE(CMsgRouter::Instance().Unregister(26));
    // Still 3 after up to 5 s: neither the trace text nor the trace of the routed message reached
    // the unregistered module.
    EXPECT_EQ(trace.WaitFor(4).size(), 3u);
    SetTraceSwitches(0, 0);
}

TEST(CModule, AFullQueueDoublesItsWaterMarksAndDropsNothing) {
    TempDir dir;
    CFetchLog log(dir.Path());
    RecordingModule module(moduleids::kClient);  // not started: messages stay queued
    // Each queued message counts the size of the pointer it carries.
    const std::size_t fit = 16384 / sizeof(void*);
    for (std::size_t i = 0; i <= fit; ++i) ASSERT_TRUE(module.Post(new CModuleMsg(9, 20, 20)));
    EXPECT_EQ(module.QueuedMessages(), fit + 1);
    EXPECT_EQ(module.msg_queue()->high_water_mark(), 32768u);
    EXPECT_EQ(module.msg_queue()->low_water_mark(), 32768u);
    // The log directory holds only this log's file, so its first entry is that file. The logged
    // counter equals fit, the number of messages queued when the queue was found full.
    const std::string logged = ReadFile(std::filesystem::directory_iterator(dir.Path())->path().string());
    EXPECT_NE(logged.find("mq full mqcounter=" + std::to_string(fit) +
                          ",msg->type=9,([MODULE_CLIENT] -> [MODULE_CLIENT])"),
              std::string::npos)
        << logged;
}

TEST(CModule, TimersTickWithTheirActUntilTheModuleStops) {
    // A process-wide manager, started here and stopped at the end of the test.
    ASSERT_TRUE(CTimerManager::Instance().Start());
    RecordingModule module(moduleids::kClient);
    ASSERT_TRUE(module.Startup());
    int first = 0;
    int second = 0;
    // The acts are the addresses of first and second and serve only to tell the ticks apart.
    long a = module.ScheduleTimer(30, &first);
    long b = module.ScheduleTimer(50, &second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    module.Shutdown();
    auto ticks = module.Ticks();
    // Lower bounds only, so a slow scheduler cannot fail the test.
    EXPECT_GE(std::count(ticks.begin(), ticks.end(), &first), 3);
    EXPECT_GE(std::count(ticks.begin(), ticks.end(), &second), 2);
    // Waits 150 ms after Shutdown; the tick count must not have grown since.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(module.Ticks().size(), ticks.size()) << "no tick after the module stopped";
    CTimerManager::Instance().Stop();
}

TEST(FetchTrace, TheSwitchesDecideWhatIsTraced) {
    RecordingModule trace(moduleids::kTrace);
    ASSERT_TRUE(trace.Startup());
    ASSERT_TRUE(CMsgRouter::Instance().Register(moduleids::kTrace, &trace));
    // With both switches off, neither call may produce a text; if one did, WaitFor(2) would return
    // it first.
    SetTraceSwitches(0, 0);
    FetchTrace("off");
    FetchLevelTrace(5, "off");
    // Plain tracing on with level 3: level 2 is dropped, and level 3 passes with a level_03
    // prefix.
    SetTraceSwitches(1, 3);
    FetchLevelTrace(2, "below");
    FetchLevelTrace(3, "at %d", 3);
    FetchTrace("plain");
    auto texts = trace.WaitFor(2);
    ASSERT_TRUE(CMsgRouter::Instance().Unregister(moduleids::kTrace));
    SetTraceSwitches(0, 0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(Body(texts[0]), "level_03| at 3");
    EXPECT_EQ(Body(texts[1]), "plain");
}

TEST(CFetchLog, WritesTheDaysFileAndDeletesLogsUnwrittenFor30Days) {
    TempDir dir;
    // Only .log files older than 30 days are deleted: old.log at 31 days goes, while recent.log at
    // 29 days and old.txt at 40 days stay.
    WriteFile(dir / "old.log", "x");
    Age(dir / "old.log", 31);
    WriteFile(dir / "recent.log", "x");
    Age(dir / "recent.log", 29);
    WriteFile(dir / "old.txt", "x");
    Age(dir / "old.txt", 40);
    {
        // Scoped so the log object is destroyed before its file is read.
        CFetchLog log(dir.Path());
        FetchLog("first %d", 1);
        // A false assertion is written to the log as an Assert Failed line rather than ending the
        // test.
        FETCH_ASSERT(1 + 1 == 3);
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    // The expected name is fetch_tests followed by the local date as year, month and day.
    snprintf(name, sizeof(name), "fetch_tests%4d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday);
    const std::string text = ReadFile(dir / name);
    EXPECT_NE(text.find(" first 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" Assert Failed At "), std::string::npos) << text;
    // A slash at index 4 follows the four-digit year, and a dot at index 19 comes after the
    // seconds.
    EXPECT_EQ(text[4], '/');
    EXPECT_EQ(text[19], '.') << "milliseconds in the time stamp";
    EXPECT_FALSE(FileExists(dir / "old.log"));
    EXPECT_TRUE(FileExists(dir / "recent.log"));
    EXPECT_TRUE(FileExists(dir / "old.txt"));
    FetchLog("no log object: nothing, and no crash");
}

TEST(CTraceMod, PurgesOnlyThisProgramsOldTraceFiles) {
    TempDir dir;
    struct File {
        const char* name;
        int days;
        bool kept;
    };
    // Only the file with this program's prefix, the .txt form and an age of 8 days is purged. 6
    // days is recent enough, and the other program's file and the .tmp name stay whatever their
    // age.
    const File files[] = {
        {"fetch_testsTrace01020304.txt", 8, false},
        {"fetch_testsTrace05060708.txt", 6, true},
        {"otherTrace01020304.txt", 30, true},
        {"fetch_testsTrace.tmp", 30, true},
    };
    for (const File& f : files) {
        WriteFile(dir / f.name, "x");
        Age(dir / f.name, f.days);
    }
    CTraceMod trace(dir.Path());
    for (const File& f : files) EXPECT_EQ(FileExists(dir / f.name), f.kept) << f.name;
    const std::string own = std::filesystem::path(trace.FilePath()).filename();
    EXPECT_EQ(own.rfind("fetch_testsTrace", 0), 0u) << own;
    // The new name has the same length as the sample names, which have eight digits before .txt.
    EXPECT_EQ(own.size(), std::string("fetch_testsTrace01020304.txt").size()) << own;
    trace.WriteText("hello", 5);
    const std::string text = ReadFile(trace.FilePath());
    // The file starts with a line break, and each text follows a "| " separator and ends with
    // CRLF.
    EXPECT_EQ(text.substr(0, 2), "\r\n");
    EXPECT_EQ(text.substr(text.size() - 9), "| hello\r\n") << text;
}

TEST(CTraceMod, AFilePast20MiBKeepsItsNewestPart) {
    TempDir dir;
    CTraceMod trace(dir.Path());
    // kTrimFrom bytes of h, then enough t bytes to pass kTrimAbove by 100.
    const std::string head(CTraceMod::kTrimFrom, 'h');
    trace.WriteText(head.data(), head.size());
    const std::string tail(CTraceMod::kTrimAbove - CTraceMod::kTrimFrom + 100, 't');
    trace.WriteText(tail.data(), tail.size());
    const std::string text = ReadFile(trace.FilePath());
    EXPECT_LT(text.size(), static_cast<std::size_t>(CTraceMod::kTrimAbove));
    // Trimming keeps the newest part, so no run of 100 h bytes survives.
    EXPECT_EQ(text.find(std::string(100, 'h')), std::string::npos) << "the oldest part is gone";
    EXPECT_NE(text.find(std::string(1000, 't') + "\r\n"), std::string::npos) << "the newest part stays";
    // No fetch_testsTrace.tmp file may be left after the trim.
    EXPECT_FALSE(FileExists(dir / "fetch_testsTrace.tmp"));
    trace.WriteText("after", 5);
    // Writing still works after the trim.
    EXPECT_NE(ReadFile(trace.FilePath()).find("| after\r\n"), std::string::npos);
}

}  // namespace

namespace {

// Kept out of the sanitizer's checks so that the write reaches the processor and faults.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThrough(volatile int* p) {
    *p = 1;
}

// A fault in a child writes the report, with 64-bit addresses, into the trace module's file, and
// the child ends with the signal.
TEST(CTraceMod, AFaultLeavesTheCrashReportInTheTrace) {
    TempDir dir;
    std::string path;
    // The fault happens in a forked child so the test process survives; the child must die of
    // SIGSEGV, never reaching _exit.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CTraceMod trace(dir.Path());
        // The trace module exists before the filter is installed, and the report writer is its
        // crash report function, so the report lands in dir.
        InstallCrashFilter();
        SetCrashReportWriter(CTraceMod::WriteCrashReport);
        WriteThrough(nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string trace;
    // Every file in dir is read, because the trace file's name contains digits the test does not
    // know.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) trace += ReadFile(entry.path());
    EXPECT_NE(trace.find("\r\nException\r\nException    Code: EXCEPTION_ACCESS_VIOLATION\r\n"),
              std::string::npos)
        << trace.substr(0, 400);
    // 12 to 16 hex digits after 0x, the width of a 64-bit address.
    EXPECT_TRUE(std::regex_search(trace, std::regex("Exception Address: 0x[0-9a-f]{12,16}\r\n")))
        << trace.substr(0, 400);
    EXPECT_NE(trace.find("\r\nCalls Stack:\r\n"), std::string::npos);
}

}  // namespace
