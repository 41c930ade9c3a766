#include "common/ck4200log.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <fcntl.h>
#include <sys/stat.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::TempDir;
using Clock = std::chrono::system_clock;

namespace {

// A clock the test moves by hand.
struct FakeClock {
    Clock::time_point now = Clock::now();
    CK4200Log::Clock Function() {
        return [this] { return now; };
    }
};

std::string DayName(Clock::time_point t) {
    time_t s = Clock::to_time_t(t);
    struct tm local;
    localtime_r(&s, &local);
    char name[32];
    strftime(name, sizeof(name), "%Y%m%d.log", &local);
    return name;
}

Clock::time_point BirthTime(const std::string& path) {
    struct statx st;
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &st), 0);
    const struct statx_timestamp& ts = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                         std::chrono::nanoseconds(ts.tv_nsec)));
}

TEST(CK4200Log, LinesAreStampedAndGoToTodaysFile) {
    TempDir dir;
    FakeClock clock;
    CK4200Log log(dir.Path(), 30, clock.Function());
    EXPECT_EQ(log.Write("连接数据库成功"), 1);
    EXPECT_EQ(log.Write("level_02| 读数据库注册表失败 x"), 1);
    log.Flush();
    std::string text = ReadFile(dir / DayName(clock.now));
    std::vector<std::string> lines = testsupport::SplitCrLf(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    for (const std::string& l : lines) EXPECT_TRUE(std::regex_search(l, stamp, std::regex_constants::match_continuous));
    EXPECT_EQ(lines[0].substr(20), "连接数据库成功");
    EXPECT_EQ(lines[1].substr(20), "level_02| 读数据库注册表失败 x");
}

TEST(CK4200Log, TwoStartsOnOneDayAppendToOneFile) {
    TempDir dir;
    FakeClock clock;
    { CK4200Log(dir.Path(), 30, clock.Function()).Write("first run"); }
    { CK4200Log(dir.Path(), 30, clock.Function()).Write("second run"); }
    std::vector<std::string> lines = testsupport::SplitCrLf(ReadFile(dir / DayName(clock.now)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(20), "second run");
}

// The first line of a new day closes yesterday's file, deletes log files created more than 30
// days before now (exactly 30 days is kept), and opens the new day's file.
TEST(CK4200Log, DayRollOverPurgesFilesOlderThanTheKeepDays) {
    TempDir dir;
    FakeClock clock;
    CK4200Log log(dir.Path(), 30, clock.Function());
    ASSERT_EQ(log.Write("day one"), 1);
    log.Flush();
    const std::string dayOne = dir / DayName(clock.now);
    testsupport::WriteFile(dir / "20000101.log", "old");
    testsupport::WriteFile(dir / "notes.txt", "not a log");
    const Clock::time_point born = std::max(BirthTime(dayOne), BirthTime(dir / "20000101.log"));

    // Thirty days to the second after the files were made: none is old enough yet.
    clock.now = born + std::chrono::hours(24 * 30);
    ASSERT_EQ(log.Write("day thirty"), 1);
    log.Flush();
    EXPECT_TRUE(FileExists(dayOne));
    EXPECT_TRUE(FileExists(dir / "20000101.log"));
    const std::string dayThirty = dir / DayName(clock.now);
    ASSERT_NE(dayThirty, dayOne);
    EXPECT_NE(ReadFile(dayThirty).find("day thirty\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dayOne).find("day thirty"), std::string::npos);

    // Later lines of the same day do not look again, although the files are now past 30 days.
    if (DayName(clock.now + std::chrono::seconds(2)) == DayName(clock.now)) {
        clock.now += std::chrono::seconds(2);
        ASSERT_EQ(log.Write("same day"), 1);
        log.Flush();
        EXPECT_TRUE(FileExists(dayOne));
    }

    // The next day's first line: every log file is past 30 days and goes (the one for the
    // day thirty too, made at the same real moment); other files stay.
    clock.now = born + std::chrono::hours(24 * 31);
    ASSERT_EQ(log.Write("day thirty-one"), 1);
    log.Flush();
    EXPECT_FALSE(FileExists(dayOne));
    EXPECT_FALSE(FileExists(dir / "20000101.log"));
    EXPECT_FALSE(FileExists(dayThirty));
    EXPECT_TRUE(FileExists(dir / "notes.txt"));
    EXPECT_NE(ReadFile(dir / DayName(clock.now)).find("day thirty-one\r\n"), std::string::npos);
}

// The writer tries the day's file for every line; a caller learns of a failed try with its next line.
TEST(CK4200Log, AFileThatCannotBeOpenedReportsZeroAndTheNextLineTriesAgain) {
    TempDir dir;
    FakeClock clock;
    std::string folder = dir / "log";
    CK4200Log log(folder, 30, clock.Function());
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    testsupport::WriteFile(folder, "a file in the folder's place");
    log.Write("lost");
    log.Flush();
    EXPECT_EQ(log.Write("lost too"), 0);
    log.Flush();
    ASSERT_EQ(unlink(folder.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    log.Write("kept");
    log.Flush();
    EXPECT_EQ(log.Write("kept too"), 1);
    log.Flush();
    EXPECT_EQ(testsupport::SplitCrLf(ReadFile(folder + "/" + DayName(clock.now))).size(), 2u);
    EXPECT_NE(ReadFile(folder + "/" + DayName(clock.now)).find("kept too"), std::string::npos);
}

}  // namespace
