/*
 * Runs the tariff probe program over data files with deliberate faults, then checks its printed
 * ratings, daily log, trace file and memory log. The probe fails to reach its database and rates
 * from the files in its data folder. Each output line gives the called number, SortingBDR's
 * result, the call type and the fee.
 */
#include "tariff/tests/ratingfixture.h"
#include "testsupport/testsupport.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tarifftest;
using testsupport::ReadFile;
using testsupport::RunCopied;
using testsupport::SplitCrLf;
using testsupport::TempDir;

namespace {

// The daily log the probe wrote (one file: the test runs within a day).
std::string DailyLog(const TempDir& dir) {
    std::string text;
    if (DIR* d = opendir((dir / "log").c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // Daily logs are named with eight characters plus .log; other files in the log folder
            // are skipped.
            if (name.size() == 12 && name.substr(8) == ".log") text += ReadFile(dir / ("log/" + name));
        }
        closedir(d);
    }
    return text;
}

// True when some line ends with the text (the lines begin with their time stamp).
bool HasLineEndingWith(const std::string& text, const std::string& tail) {
    // Comparing tails skips the time stamp at the start of each line.
    for (const std::string& line : SplitCrLf(text))
        if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

TEST(TariffLoadLog, LoadAndRatingProblemsAreReportedInTheDailyLog) {
    TempDir dir;
    // The probe reads the data folder under its own run directory.
    mkdir((dir / "data").c_str(), 0755);
    WriteDataFiles(
        dir / "data",
        {Prefix("010", "TH003", "0.25"), Prefix("010", "TH004", "0.25"), Prefix("0755", "", "0.25"),
         Prefix("A20", "TH003", "0.25"), Prefix("05a9", "TH003", "0.90"), Prefix("021", "TH003", "0.25"),
         Prefix("022", "TH004", "0.90")},
        {Formula(1, 60, 1, "0.10", 60, 1, "0.10", 1)},
        {Rule("TH003", 1), Rule("XY003", 1), Rule("TH004", 1)});
    // The rows after a bad one still price their calls: 021 by its prefix, 022 by the rule after
    // the second rule of group 3.
    const testsupport::RunResult r =
        RunCopied(TARIFF_PROBE, dir.Path(),
                  {"9991234", "61", "07551234", "61", "0101", "61", "0211", "61", "0221", "61"});
    // Arguments come in pairs of called number and seconds. For the first two numbers, 61 s is two
    // minutes at the default 30. For the others it is formula 1's opening plus one block, 10 + 10
    // fen.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "9991234 0 TH002 60.00\n07551234 0 TH002 60.00\n0101 1 TH003 20.00\n0211 1 TH003 20.00\n"
              "0221 1 TH004 20.00\n");

    const std::string log = DailyLog(dir);
    // These tails cover the fallback to the exported files, the duplicate 010, the bad prefixes
    // A20 and 05a9, the second rule of group 3, and the two calls rated by default.
    const std::vector<std::string> tails = {
        "连接数据库失败, 使用上次导出的费率文件" + dir.Path() + "/data/",
        "level_02| 字冠010重复, 无法创建群外被叫分组及费率表索引",
        "level_02| 字冠A20错误, 无法创建群外被叫分组及费率表索引",
        "level_02| 字冠05a9错误, 无法创建群外被叫分组及费率表索引",
        "level_02| 规则003重复,无法读计费规则表文件RULE.DAT",
        "没有查询被叫字冠和费率 callee is 9991234",
        "被叫分组> MAX_CALLED_GROUP callee is 07551234",
    };
    for (const std::string& tail : tails)
        EXPECT_TRUE(HasLineEndingWith(log, tail)) << tail << "\nin\n" << log;

    // The trace and memo files are named after the probe program.
    const std::string trace = ReadFile(dir / "trace/tariff_probeTrace.txt");
    for (const char* tail :
         {"level_00| Begin CRate::CRate", "level_01| Connect db error,db is ipdb,database login is nobody!",
          "level_00| Begin Rate::CreateRuleTableIndex", "level_00| End   CRate::CRate",
          "level_00| Begin CRate::SortingBDR", "level_00| Begin CRate::ScanCalledModeTableIndex",
          "level_00| End   CRate::ScanTariffTableIndex", "level_00| END   CRate::SortingBDR",
          "level_00| CRate::ScanFormulaTable", "level_00| Begin CRate::~CRate",
          "level_00| End   CRate::~CRate"})
        EXPECT_TRUE(HasLineEndingWith(trace, tail)) << tail;

    const std::string memo = ReadFile(dir / "trace/tariff_probeMemo.txt");
    // The memo records when the tree is allocated and when it is released.
    EXPECT_NE(memo.find("new TREE"), std::string::npos) << memo;
    EXPECT_NE(memo.find("delete TREE"), std::string::npos) << memo;
}

TEST(TariffLoadLog, MissingFilesAreReportedAndLeaveTheTablesEmpty) {
    TempDir dir;
    const testsupport::RunResult r = RunCopied(TARIFF_PROBE, dir.Path(), {"0101", "61"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // With no data files, the call is rated by default.
    EXPECT_EQ(r.output, "0101 0 TH002 60.00\n");
    const std::string log = DailyLog(dir);
    // Each of the three missing files is reported under its full path.
    EXPECT_TRUE(HasLineEndingWith(log, "打开文件失败" + dir.Path() + "/data/USR_CGRP.DAT")) << log;
    EXPECT_TRUE(HasLineEndingWith(log, "打开文件失败" + dir.Path() + "/data/FORMULA.DAT，退出")) << log;
    EXPECT_TRUE(HasLineEndingWith(log, "打开文件失败" + dir.Path() + "/data/RULE.DAT")) << log;
}

}  // namespace
