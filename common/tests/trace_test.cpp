// The process-wide trace and log functions, as a program that has them uses them.
#include "testsupport/testsupport.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <regex>

namespace {

TEST(AppTraceAndLog, TheProcessWideFunctionsFilterTraceLinesAndLogEveryLine) {
    testsupport::TempDir dir;
    const testsupport::RunResult r = testsupport::RunCopied(COMMON_PROBE, dir.Path(), {"trace"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "enabled=0 level=1\n");

    const std::string trace = testsupport::ReadFile(dir / "trace/common_probeTrace.txt");
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\| )");
    // Level 0 is below the threshold and level 5 came while the trace was off; the plain line is
    // written all the same, and a message that starts a line of its own has no level field.
    EXPECT_EQ(std::regex_replace(trace, stamp, "<stamp>"),
              "\r\n"
              "<stamp>level_01| Begin CProbe::Loud\r\n"
              "<stamp>\r\nraw message\r\n"
              "<stamp>error :/bin/none,-x\n\r\n");

    std::vector<std::string> logs;
    if (DIR* d = opendir((dir / "log").c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') logs.push_back(e->d_name);
        }
        closedir(d);
    }
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(logs[0], std::regex(R"(\d{8}\.log)"))) << logs[0];
    const std::string log = testsupport::ReadFile(dir / ("log/" + logs[0]));
    EXPECT_EQ(std::regex_replace(log, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )"), "<stamp>"),
              "<stamp>connect ok\r\n<stamp>level_03| sql 7\r\n");
}

// Lines handed over by several threads just before the program ends are all in the files, each
// thread's in the order it wrote them.
TEST(AppTraceAndLog, ABurstFromSeveralThreadsReachesBothFilesInOrderByTheEnd) {
    testsupport::TempDir dir;
    const testsupport::RunResult r = testsupport::RunCopied(COMMON_PROBE, dir.Path(), {"burst"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string logText;
    if (DIR* d = opendir((dir / "log").c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') logText += testsupport::ReadFile(dir / ("log/" + std::string(e->d_name)));
        }
        closedir(d);
    }
    const std::string traceText = testsupport::ReadFile(dir / "trace/common_probeTrace.txt");
    for (const std::string* text : {&traceText, static_cast<const std::string*>(&logText)}) {
        int next[4] = {0, 0, 0, 0};
        const std::regex line(R"(burst (\d) (\d+)\r\n)");
        for (auto it = std::sregex_iterator(text->begin(), text->end(), line); it != std::sregex_iterator(); ++it) {
            const int t = std::stoi((*it)[1]);
            ASSERT_EQ(std::stoi((*it)[2]), next[t]) << "thread " << t << " out of order or a line missing";
            ++next[t];
        }
        for (int t = 0; t < 4; ++t) EXPECT_EQ(next[t], 500) << "thread " << t;
    }
}

}  // namespace
