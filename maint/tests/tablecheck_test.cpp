// The table check of the maintenance pass: when it runs, and where the tool's notes go.
#include "common/programpath.h"
#include "common/trace.h"
#include "maint/tdatabackupthread.h"
#include "maint/tests/maintdbtest.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using testsupport::ReadFile;

namespace {

// What the process and the programs it starts write to the terminal while act runs.
std::string TerminalOutputOf(const std::function<void()>& act, const std::string& file) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = dup(1), err = dup(2);
    const int to = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(to, 1);
    dup2(to, 2);
    close(to);
    act();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    return ReadFile(file);
}

class TableCheck : public MaintDbTest {
protected:
    // Table checks the operation log holds.
    long Checks() {
        const std::vector<std::string> memos = LogMemos("CM007");
        return std::count(memos.begin(), memos.end(), std::string("检测修复数据库成功!"));
    }
};

TEST_F(TableCheck, AFreshDatabaseIsNotCheckedAndAnUncleanEndIsCheckedIntoTheDailyLog) {
    AppTraceAndLog dailyLog;
    // The first start on a database no run has used: there is no end-of-run mark yet.
    {
        TDataBackupThread thread([] { return std::string("ipdb"); });
        thread.Execute("ipdb", std::time(nullptr));
    }
    EXPECT_EQ(ReadFile(ToolLog()).find("--repair"), std::string::npos) << "mysqlcheck ran";
    EXPECT_EQ(Checks(), 0);
    EXPECT_TRUE(settings::DBLoginOn()) << "the run is marked as running";

    // That run ends without its mark being cleared: the next start checks the tables, and the
    // tool's notes go to the daily log only. (The real tool notes only the tables the server has
    // not closed properly, so a stand-in prints what it prints for such a table.)
    WrapTool("mysqlcheck",
             "echo \"$4.tbl_ticket\"; echo \"note     : The storage engine for the table "
             "doesn't support repair\"");
    const std::string log = ReadFile(TodaysLog());
    const std::string terminal = TerminalOutputOf(
        [] {
            TDataBackupThread thread([] { return std::string("ipdb"); });
            thread.Execute("ipdb", std::time(nullptr) + 60);
        },
        dir_ / "terminal");
    EXPECT_NE(ReadFile(ToolLog()).find("--repair"), std::string::npos) << "mysqlcheck did not run";
    EXPECT_EQ(Checks(), 1);
    EXPECT_EQ(terminal.find("support repair"), std::string::npos) << terminal;
    const std::string added = ReadFile(TodaysLog()).substr(log.size());
    EXPECT_NE(added.find("mysqlcheck: " + db_.Name() + ".tbl_ticket"), std::string::npos) << added;
    EXPECT_NE(added.find("doesn't support repair"), std::string::npos) << added;
}

}  // namespace
