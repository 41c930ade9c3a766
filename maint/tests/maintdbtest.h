#pragma once

#include "common/ck4200log.h"
#include "common/programpath.h"
#include "common/scrambler.h"
#include "common/settings.h"
#include "common/trace.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/systemdstandin.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

// A test database, a settings store pointing at it (with a password that must never show on a
// command line), a backup folder and a private temporary folder, and the real database tools
// behind wrappers that note their arguments.
class MaintDbTest : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "s3cret-pw";

    void SetUp() override {
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        testsupport::PointSystemBusNowhere(dir_.Path());
        mkdir((dir_ / "tmp").c_str(), 0700);
        setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        savedPath_ = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
        mkdir((dir_ / "tools").c_str(), 0755);
        setenv("PATH", (dir_ / "tools" + ":" + savedPath_).c_str(), 1);
        WrapTool("mysqldump", "");
        WrapTool("mysqlcheck", "");
        WrapTool("mysql", "");

        ASSERT_TRUE(settings::SetDataBase(db_.Name()));
        ASSERT_TRUE(settings::SetUserName(db_.Server().user));
        ASSERT_TRUE(settings::SetUnix_Socket(db_.Socket()));
        // The server lets its user in over the socket whatever the password; the password is
        // there to be looked for where it must not be.
        ASSERT_TRUE(settings::SetPassword(ScramblePassword(kPassword)));
        ASSERT_TRUE(settings::SetDBBackupPath(Backup()));
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("TMPDIR");
    }

    std::string Backup() const { return dir_ / "Backup/"; }
    std::string BackupFile(int index) const { return Backup() + db_.Name() + std::to_string(index) + ".bak"; }

    // A wrapper on PATH in front of the real tool: notes every argument, then runs body (shell
    // text with $out the --result-file value), or the real tool when body is empty.
    void WrapTool(const std::string& name, const std::string& body) {
        const std::string path = dir_ / "tools/" + name;
        testsupport::WriteFile(
            path,
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                ToolLog() +
                "';\n"
                "  case \"$a\" in --result-file=*) out=\"${a#--result-file=}\";; esac; done\n"
                "echo '--' >> '" +
                ToolLog() + "'\n" + (body.empty() ? "exec /usr/bin/" + name + " \"$@\"\n" : body + "\n"));
        chmod(path.c_str(), 0755);
    }
    std::string ToolLog() const { return dir_ / "tool-arguments"; }

    // Today's daily log of this test program (written once an AppTraceAndLog exists), with every
    // line handed to its writer so far on the disk.
    static std::string TodaysLog() {
        if (CK4200Log* log = AppLog()) log->Flush();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char name[32];
        std::strftime(name, sizeof name, "%Y%m%d.log", &local);
        return ProgramFolder() + "/log/" + name;
    }

    // The memos of the operation log's rows with this code, sorted (rows written within one
    // second have no order).
    std::vector<std::string> LogMemos(const std::string& code) {
        std::vector<std::string> memos;
        for (const auto& row : db_.Query("select memo from tbl_sys_log where oper_type='" + code + "'"))
            memos.push_back(row[0]);
        return Sorted(memos);
    }
    static std::vector<std::string> Sorted(std::vector<std::string> texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    testsupport::TempDir dir_;
    storetest::TestDatabase db_;
    std::string savedPath_;
};
