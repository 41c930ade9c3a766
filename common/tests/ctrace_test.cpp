#include "common/ctrace.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>

using testsupport::ReadFile;
using testsupport::SplitCrLf;
using testsupport::TempDir;

namespace {

const std::regex kStamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\| )");

// The lines written after the construction's blank line.
std::vector<std::string> LinesAfterStart(CTrace& trace) {
    trace.Flush();
    std::vector<std::string> lines = SplitCrLf(ReadFile(trace.Path()));
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "");
    lines.erase(lines.begin());
    return lines;
}

TEST(CTrace, LevelledAndPlainLinesHaveTheirExactFormat) {
    TempDir dir;
    CTrace trace(dir.Path(), "K4200", "Trace");
    EXPECT_EQ(trace.Path(), dir / "K4200Trace.txt");
    trace.SetEnabled(1);
    trace.SetThreshold(1);
    trace.LevelledLine(1, "Begin TFrmMain::mnuCloseClick");
    trace.PlainLine("写注册表失败");
    trace.LevelledLine(1, "\rraw");  // starts a line of its own: no level field

    trace.Flush();
    std::string text = ReadFile(trace.Path());
    EXPECT_EQ(text.substr(0, 2), "\r\n");
    std::vector<std::string> lines = LinesAfterStart(trace);
    ASSERT_EQ(lines.size(), 3u);
    std::smatch m;
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_search(line, m, kStamp, std::regex_constants::match_continuous)) << line;
    }
    EXPECT_EQ(lines[0].substr(21), "level_01| Begin TFrmMain::mnuCloseClick");
    EXPECT_EQ(lines[1].substr(21), "写注册表失败");
    EXPECT_EQ(lines[2].substr(21), "\rraw");
    // The stamp is local time now.
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char day[16];
    strftime(day, sizeof(day), "%Y-%m-%d", &local);
    EXPECT_EQ(lines[0].substr(0, 10), day);
}

TEST(CTrace, ThresholdAndEnabledDecideWhetherALevelledLineIsWritten) {
    struct Case {
        int enabled, threshold, level;
        bool written;
    };
    const Case cases[] = {
        {1, 1, 0, false}, {1, 1, 1, true}, {1, 1, 2, true}, {1, 0, 0, true},
        {1, 3, 2, false}, {0, 0, 5, false}, {1, 3, 3, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        CTrace trace(dir.Path(), "T", "Trace");
        trace.SetEnabled(c.enabled);
        trace.SetThreshold(c.threshold);
        trace.LevelledLine(c.level, "message");
        trace.Flush();
        EXPECT_EQ(ReadFile(trace.Path()).size() > 2, c.written)
            << "enabled " << c.enabled << " threshold " << c.threshold << " level " << c.level;
    }
}

TEST(CTrace, EveryConstructionAddsOneBlankLine) {
    TempDir dir;
    { CTrace first(dir.Path(), "K4200", "Trace"); first.PlainLine("one"); }
    { CTrace second(dir.Path(), "K4200", "Trace"); second.PlainLine("two"); }
    std::vector<std::string> lines = SplitCrLf(ReadFile(dir / "K4200Trace.txt"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].substr(21), "one");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3].substr(21), "two");
}

TEST(CTrace, ALongMessageIsCutToTheBufferWithItsPrefix) {
    TempDir dir;
    CTrace trace(dir.Path(), "T", "Trace");
    trace.SetEnabled(1);
    trace.SetThreshold(0);
    std::string longText(5000, 'x');
    trace.LevelledLine(1, longText.c_str());
    std::vector<std::string> lines = LinesAfterStart(trace);
    ASSERT_EQ(lines.size(), 1u);
    // "level_01| " and the message share one 1024-byte buffer, terminator included.
    EXPECT_EQ(lines[0].size(), 21 + CTrace::kMessageSize - 1);
}

// The file is trimmed only when a line leaves it larger than 6 MiB, keeping whole lines from
// the 2 MiB mark on and marking the cut with CR LF.
TEST(CTrace, TrimsOnlyPastSixMebibytesKeepingWholeLines) {
    TempDir dir;
    std::string path = dir / "TTrace.txt";
    const std::string line = "2008-12-23 08:29:26| " + std::string(77, 'a') + "\r\n";  // 100 bytes
    ASSERT_EQ(line.size(), 100u);
    std::string body;
    while (body.size() + line.size() <= CTrace::kSizeLimit - 2 - 41) body += line;
    testsupport::WriteFile(path, body);

    CTrace trace(dir.Path(), "T", "Trace");  // adds CR LF
    const std::size_t pad = CTrace::kSizeLimit - ReadFile(path).size() - 21 - 2;
    trace.PlainLine(std::string(pad, 'p').c_str());
    trace.Flush();
    ASSERT_EQ(ReadFile(path).size(), CTrace::kSizeLimit) << "exactly 6 MiB is kept";

    trace.PlainLine("the line that crosses the limit");

    trace.Flush();
    std::string after = ReadFile(path);
    // Kept: from the first line start at or after 2 MiB to the end (6 MiB and the 54-byte new
    // line), then CR LF.
    const std::size_t exactCut = CTrace::kSizeLimit + 54 - CTrace::kCutOffset + 2;
    ASSERT_LE(after.size(), exactCut);
    ASSERT_GT(after.size(), exactCut - line.size());
    // Whole lines only: the kept part starts with a stamped line and ends with the new line
    // and the CR LF of the reopen.
    EXPECT_TRUE(std::regex_search(after, kStamp, std::regex_constants::match_continuous));
    EXPECT_NE(after.find("the line that crosses the limit\r\n\r\n"), std::string::npos);
    EXPECT_EQ(after.substr(after.size() - 4), "\r\n\r\n");
    EXPECT_FALSE(testsupport::FileExists(dir / "TTrace.tmp"));

    trace.PlainLine("after the trim");

    trace.Flush();
    EXPECT_NE(ReadFile(path).find("after the trim\r\n"), std::string::npos);
}

// A trace file just under the limit, in lines of 100 bytes.
void FillToTheLimit(const std::string& path) {
    const std::string line = "2008-12-23 08:29:26| " + std::string(77, 'a') + "\r\n";
    std::string body;
    while (body.size() + line.size() <= CTrace::kSizeLimit - 2) body += line;
    testsupport::WriteFile(path, body);
}

// Without a trimmed copy there is no trim: the trace is kept whole, and the next line tries again.
TEST(CTrace, ATrimThatCannotMakeItsCopyKeepsTheWholeTrace) {
    TempDir dir;
    const std::string path = dir / "TTrace.txt";
    FillToTheLimit(path);
    const std::string spare = dir / "TTrace.tmp";
    ASSERT_EQ(mkdir(spare.c_str(), 0700), 0);  // the copy's place is taken

    CTrace trace(dir.Path(), "T", "Trace");
    const std::size_t before = ReadFile(path).size();
    trace.PlainLine("over the limit");
    trace.Flush();
    std::string text = ReadFile(path);
    EXPECT_EQ(text.size(), before + 21 + 14 + 2);
    EXPECT_EQ(text.substr(0, 21), "2008-12-23 08:29:26| ") << "nothing was cut";

    ASSERT_EQ(rmdir(spare.c_str()), 0);
    trace.PlainLine("trimmed now");
    trace.Flush();
    text = ReadFile(path);
    EXPECT_LT(text.size(), CTrace::kSizeLimit - CTrace::kCutOffset + CTrace::kMessageSize);
    EXPECT_NE(text.find("over the limit\r\n"), std::string::npos);
    EXPECT_NE(text.find("trimmed now\r\n"), std::string::npos);
}

// The crash report writes through a descriptor of its own: after a trim it reaches the trimmed
// file, not the old one, and after the trace object is gone it still reaches the file.
TEST(CTrace, TheCrashReportFollowsTheFileThroughATrimAndOutlivesTheObject) {
    TempDir dir;
    const std::string path = dir / "TTrace.txt";
    FillToTheLimit(path);
    {
        CTrace trace(dir.Path(), "T", "Trace");
        trace.KeepForCrashReport();
        CTrace::WriteCrashEntry("first report", 12);
        trace.PlainLine("over the limit");
        trace.Flush();
        ASSERT_LT(ReadFile(path).size(), CTrace::kSizeLimit) << "trimmed";
        CTrace::WriteCrashEntry("second report", 13);
    }
    CTrace::WriteCrashEntry("at exit", 7);
    const std::string text = ReadFile(path);
    std::string::size_type at = 0;
    for (const char* report : {"first report", "second report", "at exit"}) {
        at = text.find(std::string("| ") + report + "\r\n", at);
        ASSERT_NE(at, std::string::npos) << report << " is missing or out of order";
        EXPECT_TRUE(std::regex_match(text.substr(at - 19, 21), kStamp)) << report;
    }
}

TEST(CTrace, ConcurrentWritersProduceWholeLines) {
    TempDir dir;
    CTrace trace(dir.Path(), "T", "Trace");
    trace.SetEnabled(1);
    trace.SetThreshold(0);
    constexpr int kThreads = 6, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&trace, t] {
            std::string body = "thread " + std::to_string(t) + " " + std::string(200 + t * 37, char('a' + t));
            for (int i = 0; i < kLines; ++i) {
                if (i % 2) trace.LevelledLine(1, body.c_str());
                else trace.PlainLine(body.c_str());
            }
        });
    }
    for (std::thread& th : threads) th.join();
    std::vector<std::string> lines = LinesAfterStart(trace);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    const std::regex whole(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\| (level_01\| )?thread (\d) ([a-z]+))");
    for (const std::string& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, whole)) << l.substr(0, 80);
        int t = std::stoi(m[2]);
        EXPECT_EQ(m[3].str(), std::string(200 + t * 37, char('a' + t)));
    }
}

TEST(CTrace, AFolderThatCannotBeCreatedLeavesWritesFailingSilently) {
    TempDir dir;
    testsupport::WriteFile(dir / "blocker", "a file where the folder should be");
    CTrace trace(dir / "blocker/trace", "T", "Trace");
    trace.SetEnabled(1);
    trace.SetThreshold(0);
    trace.LevelledLine(1, "goes nowhere");
    trace.PlainLine("goes nowhere");
    EXPECT_FALSE(testsupport::FileExists(trace.Path()));
}

TEST(CTrace, SignalSafeStampMatchesTheCalendar) {
    struct Case {
        std::int64_t utc;
        long offset;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "1970-01-01 00:00:00"},
        {1230020966, 8 * 3600, "2008-12-23 16:29:26"},
        {951782400, 0, "2000-02-29 00:00:00"},
        {1798761599, 0, "2026-12-31 23:59:59"},
        {1798761599, 3600, "2027-01-01 00:59:59"},
    };
    for (const Case& c : cases) {
        char out[20];
        FormatStampSignalSafe(c.utc, c.offset, out);
        EXPECT_STREQ(out, c.text);
    }
}

}  // namespace
