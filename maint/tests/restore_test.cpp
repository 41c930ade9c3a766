// The restore against a real MariaDB with the real mysql client, run without a shell.
#include "maint/restoredatabase.h"
#include "maint/tdatabackupthread.h"
#include "maint/tests/maintdbtest.h"

#include <unistd.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;
using Result = RestoreOutcome::Result;

namespace {

// Makes backups with the real maintenance thread and compares the database before and after a
// restore through per-table checksums.
class Restore : public MaintDbTest {
protected:
    // A backup as the maintenance thread writes it, of the database as it is now.
    std::string MakeBackup() {
        // The callable gives an operator name; these tests pass "ipdb" to Execute and Restore
        // directly as well.
        TDataBackupThread thread([] { return std::string("ipdb"); });
        // The fixture's store starts with no backup index, so this first pass writes backup file
        // 1.
        thread.Execute("ipdb", std::time(nullptr));
        EXPECT_TRUE(FileExists(BackupFile(1)));
        return ReadFile(BackupFile(1));
    }

    // What the shop would see of its data: every table's rows, summed up; the operation log
    // is left out, as every restore adds its own row to it.
    std::string Fingerprint() {
        std::string all;
        for (const auto& row : db_.Query("show tables")) {
            if (row[0] == "tbl_sys_log") continue;
            // "checksum table" returns one row of table name and checksum, so column 1 is the
            // checksum; "?" stands in when no row comes back.
            const auto sums = db_.Query("checksum table `" + row[0] + "`");
            all += row[0] + "=" + (sums.empty() ? "?" : sums[0][1]) + ";";
        }
        return all;
    }

    std::string Schemas() {
        std::string names;
        // LIKE with the database name plus "%" matches that schema and any other schema whose name
        // begins with it, so after a restore exactly one name followed by a space is expected.
        for (const auto& row : db_.Query("show databases like '" + db_.Name() + "%'")) names += row[0] + " ";
        return names;
    }

    RestoreOutcome RestoreText(const std::string& name, const std::string& text) {
        // The text is written to a file in the temporary folder and restored by a fresh thread, as
        // a shop would pick the file.
        WriteFile(dir_ / name, text);
        TDataBackupThread thread([] { return std::string("ipdb"); });
        return thread.Restore(dir_ / name, "ipdb");
    }
};

// The text with extra placed just before the dump's completion line.
std::string BeforeTrailer(const std::string& dump, const std::string& extra) {
    // The extra text goes before the last completion line, so the file still ends the way a whole
    // dump does.
    const auto at = dump.rfind("-- Dump completed");
    return dump.substr(0, at) + extra + dump.substr(at);
}

TEST_F(Restore, AFileWhoseNameLooksLikeShellTextIsRestoredAndNothingElseRuns) {
    // With the run mark off, the pass inside MakeBackup skips the table check.
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('kept','x','RT001')"));
    const std::string dump = MakeBackup();

    // Inside the test's folder, so that anything a shell would run shows up there.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    const std::string file = dir_ / "it's a \"dump\" $(touch pwned) `touch pwned2`; touch pwned3 .bak";
    WriteFile(file, dump);
    // The row is deleted after the backup, so finding it again proves the file was loaded.
    ASSERT_TRUE(db_.Exec("delete from tbl_sys_user where user_id='kept'"));

    TDataBackupThread thread([] { return std::string("ipdb"); });
    EXPECT_TRUE(thread.Restore(file, "ipdb").Restored());
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='kept'"), "1");
    for (const char* name : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(FileExists(dir_ / name)) << name;
    ASSERT_EQ(chdir(cwd), 0);

    // The restore writes one CM008 row to the operation log with the operator and the success
    // memo.
    EXPECT_EQ(db_.Scalar("select concat(user_id,' ',memo) from tbl_sys_log where oper_type='CM008'"),
              "ipdb 恢复数据库成功!");
    // The wrapper on PATH records every argument the mysql client got; neither the password nor
    // any part of the file name may appear there.
    const std::string arguments = ReadFile(ToolLog());
    EXPECT_EQ(arguments.find(kPassword), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("touch"), std::string::npos)
        << "the file goes to standard input, not on the command line";
    EXPECT_NE(arguments.find("--sandbox"), std::string::npos) << "the client refuses its own commands";
}

// After the backup, one row is added and one table emptied; a restore must bring every checksum
// back to the backed-up state, not merge with the current data.
TEST_F(Restore, ARestoreReplacesEveryTableAndLeavesNoScratchBehind) {
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('before','x','RT001')"));
    const std::string dump = MakeBackup();
    const std::string backedUp = Fingerprint();
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('after','x','RT002')"));
    ASSERT_TRUE(db_.Exec("delete from tbl_param_code"));
    ASSERT_NE(Fingerprint(), backedUp);

    const RestoreOutcome outcome = RestoreText("good.bak", dump);
    EXPECT_TRUE(outcome.Restored()) << outcome.reason;
    EXPECT_EQ(Fingerprint(), backedUp);
    EXPECT_EQ(Schemas(), db_.Name() + " ") << "the scratch schemas are gone";
}

TEST_F(Restore, WhatIsNoCompleteBackupChangesNothing) {
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('kept','x','RT001')"));
    const std::string dump = MakeBackup();
    // The code table must have rows, or the dump would hold no INSERT for it to cut in.
    ASSERT_GT(std::stoi(db_.Scalar("select count(*) from tbl_param_code")), 0);
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('since','x','RT001')"));
    const std::string now = Fingerprint();

    // Cut off in the middle of the code rows, as a full disk or a copy broken off leaves it.
    const auto codes = dump.find("INSERT INTO `tbl_param_code`");
    ASSERT_NE(codes, std::string::npos);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"cut off in the code rows", dump.substr(0, codes + 200)},
        {"without its completion line", dump.substr(0, dump.rfind("-- Dump completed"))},
        {"no dump at all", "Dear customer, this is no dump.\n"},
        {"statements without the dump's header", dump.substr(dump.find("\n/*!"))},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const RestoreOutcome outcome = RestoreText("bad.bak", c.text);
        EXPECT_EQ(outcome.result, Result::NotABackup) << c.name << ": " << outcome.reason;
        EXPECT_EQ(outcome.FailureText(), "恢复数据库失败!\n所选文件不是完整的数据库备份文件,现有数据没有任何改动。");
        EXPECT_EQ(Fingerprint(), now) << c.name;
    }
    TDataBackupThread thread([] { return std::string("ipdb"); });
    mkdir((dir_ / "folder.bak").c_str(), 0755);
    // A folder named like a backup and a file that does not exist are refused the same way.
    EXPECT_EQ(thread.Restore(dir_ / "folder.bak", "ipdb").result, Result::NotABackup);
    EXPECT_EQ(thread.Restore(dir_ / "missing.bak", "ipdb").result, Result::NotABackup);
    // Each refusal logs one failure memo: five text cases plus the folder and the missing file
    // make seven.
    EXPECT_EQ(LogMemos("CM008"), Strings(std::size(cases) + 2, "恢复数据库失败!"));
    EXPECT_EQ(Schemas(), db_.Name() + " ");
}

// The dump is loaded up to a statement that fails; none of its earlier statements may reach the
// live tables.
TEST_F(Restore, AStatementThatFailsHalfWayChangesNothing) {
    const std::string dump = MakeBackup();
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('since','x','RT001')"));
    ASSERT_TRUE(db_.Exec("delete from tbl_param_code where param_code like 'CM%'"));
    const std::string now = Fingerprint();

    // After the code rows every earlier table has been loaded; the next statement fails.
    const auto afterCodes = dump.find("UNLOCK TABLES;", dump.find("INSERT INTO `tbl_param_code`"));
    ASSERT_NE(afterCodes, std::string::npos);
    const std::string broken =
        dump.substr(0, afterCodes) + "INSERT INTO `tbl_no_such_table` VALUES (1);\n" + dump.substr(afterCodes);
    const RestoreOutcome outcome = RestoreText("broken.bak", broken);
    EXPECT_EQ(outcome.result, Result::Failed) << outcome.reason;
    EXPECT_EQ(outcome.FailureText(), "恢复数据库失败!\n现有数据没有任何改动。");
    // The current data, including the row added and the codes deleted after the backup, must be
    // untouched, and no scratch schema may remain.
    EXPECT_EQ(Fingerprint(), now);
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='since'"), "1");
    EXPECT_EQ(Schemas(), db_.Name() + " ");
}

TEST_F(Restore, NoCommandOfTheClientWrittenInTheFileRuns) {
    const std::string dump = MakeBackup();
    const std::string now = Fingerprint();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    const std::string marker = dir_ / "marker";
    WriteFile(dir_ / "more.sql", "insert into tbl_sys_user(user_id,passwd,user_autho) values('sourced','x','RT001');\n");
    // Each line tries to reach the shell, a file or a pager, or to end the load early so that a
    // part would pass for the whole.
    const std::string attempts[] = {
        "\\! touch " + marker + "\n",
        "system touch " + marker + "\n",
        "SELECT 1; \\! touch " + marker + "\n",
        "tee " + marker + "\n",
        "\\T " + marker + "\n",
        "source " + (dir_ / "more.sql") + "\n",
        "\\. " + (dir_ / "more.sql") + "\n",
        "pager touch " + marker + "\n",
        "\\P touch " + marker + "\n",
        "/* \\! touch " + marker + " */ SELECT 1;\n",
        "quit\n",
        "SELECT 1 \\q\n",
        "use mysql;\n",
    };
    for (const std::string& attempt : attempts) {
        // Each attempt is restored from its own file; each must be refused with no marker file and
        // no change to the data.
        const RestoreOutcome outcome = RestoreText("hostile.bak", BeforeTrailer(dump, attempt));
        EXPECT_FALSE(outcome.Restored()) << attempt;
        EXPECT_FALSE(FileExists(marker)) << attempt;
        EXPECT_EQ(Fingerprint(), now) << attempt;
    }
    ASSERT_EQ(chdir(cwd), 0);
    // The row in more.sql would appear only if one of the source commands had been run.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='sourced'"), "0");

    // Backslashes inside quoted values are data.
    const RestoreOutcome quoted = RestoreText(
        "quoted.bak", BeforeTrailer(dump, "INSERT INTO `tbl_sys_user` (user_id,passwd,user_autho) VALUES "
                                          "('q','\\\\! touch it\\' \\\\q','RT001');\n"));
    EXPECT_TRUE(quoted.Restored()) << quoted.reason;
    EXPECT_EQ(db_.Scalar("select passwd from tbl_sys_user where user_id='q'"), "\\! touch it' \\q");
}

// RestoreDatabase needs no thread or settings, only the request: client tool, socket, user, schema
// and file.
TEST_F(Restore, TheRestoreStandsOnItsOwnForOtherPrograms) {
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('kept','x','RT001')"));
    const std::string dump = MakeBackup();
    ASSERT_TRUE(db_.Exec("delete from tbl_sys_user"));
    RestoreRequest request;
    request.mysqlTool = "mysql";
    request.connection.socket = db_.Socket();
    request.connection.user = db_.Server().user;
    request.schema = db_.Name();
    request.file = dir_ / "one.bak";
    WriteFile(request.file, dump);
    RestoreOutcome outcome = RestoreDatabase(request);
    EXPECT_TRUE(outcome.Restored()) << outcome.reason;
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='kept'"), "1");

    // A client that does not exist fails the restore, and the reason names the path that was
    // tried.
    request.mysqlTool = dir_ / "no-such-client";
    outcome = RestoreDatabase(request);
    EXPECT_EQ(outcome.result, Result::Failed);
    EXPECT_NE(outcome.reason.find("no-such-client"), std::string::npos) << outcome.reason;
}

}  // namespace
