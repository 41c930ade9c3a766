// The restore against a real MariaDB with the real mysql client, run without a shell.
#include "maintdbtest.h"
#include "restoredatabase.h"
#include "tdatabackupthread.h"

#include <unistd.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

namespace {

using Restore = MaintDbTest;

TEST_F(Restore, AFileWhoseNameLooksLikeShellTextIsRestoredAndNothingElseRuns) {
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('kept','x','RT001')"));
    TDataBackupThread thread([] { return std::string("ipdb"); });
    thread.Execute("ipdb", std::time(nullptr));
    ASSERT_TRUE(FileExists(BackupFile(1)));

    // Inside the test's folder, so that anything a shell would run shows up there.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    const std::string file = dir_ / "it's a \"dump\" $(touch pwned) `touch pwned2`; touch pwned3 .bak";
    WriteFile(file, ReadFile(BackupFile(1)));
    ASSERT_TRUE(db_.Exec("delete from tbl_sys_user where user_id='kept'"));

    EXPECT_TRUE(thread.Restore(file, "ipdb"));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='kept'"), "1");
    for (const char* name : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(FileExists(dir_ / name)) << name;
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_EQ(db_.Scalar("select concat(user_id,' ',memo) from tbl_sys_log where oper_type='CM008'"),
              "ipdb 恢复数据库成功!");
    const std::string arguments = ReadFile(ToolLog());
    EXPECT_EQ(arguments.find(kPassword), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("touch"), std::string::npos)
        << "the file goes to standard input, not on the command line";
}

TEST_F(Restore, WhatIsNoDumpIsAFailure) {
    ASSERT_TRUE(db_.Exec("insert into tbl_sys_user(user_id,passwd,user_autho) values('kept','x','RT001')"));
    TDataBackupThread thread([] { return std::string("ipdb"); });
    const std::string notSql = dir_ / "notes.bak";
    WriteFile(notSql, "Dear customer, this is no dump.\n");
    mkdir((dir_ / "folder.bak").c_str(), 0755);
    EXPECT_FALSE(thread.Restore(notSql, "ipdb"));
    EXPECT_FALSE(thread.Restore(dir_ / "folder.bak", "ipdb"));
    EXPECT_FALSE(thread.Restore(dir_ / "missing.bak", "ipdb"));
    EXPECT_EQ(LogMemos("CM008"), (Strings{"恢复数据库失败!", "恢复数据库失败!", "恢复数据库失败!"}));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='kept'"), "1");
}

TEST_F(Restore, TheRestoreStandsOnItsOwnForOtherPrograms) {
    RestoreRequest request;
    request.mysqlTool = "mysql";
    request.connection.socket = db_.Socket();
    request.connection.user = db_.Server().user;
    request.schema = db_.Name();
    request.file = dir_ / "one.sql";
    WriteFile(request.file,
              "insert into tbl_sys_user(user_id,passwd,user_autho) values('fromfile','x','RT002');\n");
    std::string error;
    EXPECT_EQ(RestoreDatabase(request, &error), 1) << error;
    EXPECT_EQ(db_.Scalar("select user_autho from tbl_sys_user where user_id='fromfile'"), "RT002");

    request.mysqlTool = dir_ / "no-such-client";
    EXPECT_EQ(RestoreDatabase(request, &error), 0);
    EXPECT_NE(error.find("no-such-client"), std::string::npos) << error;
}

}  // namespace
