// The instance script: a fresh instance, a second start, status, sql, and the settings it
// writes for the programs.
#include "common/operatorpassword.h"
#include "store/cdboper.h"
#include "store/readdbconfig.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using storetest::AdminConnection;
using storetest::PrivateServer;
using testsupport::RunResult;

namespace {

TEST(DbScript, AFreshInstanceHoldsTheSchemaTheCodesAndTheOperator) {
    // Reads the ipdb database that the instance script set up on the shared server.
    AdminConnection ipdb(storetest::SharedServer(), "ipdb");
    // These counts come from the schema the script seeds, so changing its tables or code list
    // changes these numbers as well.
    EXPECT_EQ(ipdb.Scalar("select count(*) from information_schema.tables where table_schema='ipdb'"), "14");
    EXPECT_EQ(ipdb.Scalar("select count(*) from tbl_param_code where param_code like 'TH%'"), "10");
    EXPECT_EQ(ipdb.Scalar("select user_autho from tbl_sys_user where user_id='ipdb'"), "RT001");
    const std::string stored = ipdb.Scalar("select passwd from tbl_sys_user where user_id='ipdb'");
    // The stored password is a hash, not the text. When none was given in the environment, the
    // initial password is the user name.
    EXPECT_TRUE(IsOperatorPasswordHash(stored)) << stored;
    EXPECT_EQ(VerifyOperatorPassword(stored, "ipdb"), PasswordCheck::Match);
    // The server uses utf8mb4 and has networking turned off, so programs reach it only through its
    // socket.
    EXPECT_EQ(ipdb.Scalar("select @@character_set_server"), "utf8mb4");
    EXPECT_EQ(ipdb.Scalar("select @@skip_networking"), "1");
}

TEST(DbScript, StartTwiceStatusSqlAndTheInitialPasswordSetting) {
    // The value contains both quote kinds, to check that the script carries it into the hash
    // unchanged. It is unset as soon as the server is up, so later tests do not see it.
    setenv("K4200_IPDB_PASSWORD", "s3cret'\"", 1);
    PrivateServer server;
    unsetenv("K4200_IPDB_PASSWORD");

    // Starting an instance that is already running says so and still exits with 0.
    RunResult again = server.Script({"start"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("already running"), std::string::npos) << again.output;

    RunResult status = server.Script({"status"});
    EXPECT_EQ(status.exitCode, 0) << status.output;
    EXPECT_NE(status.output.find(server.Socket()), std::string::npos) << status.output;

    // -N drops the column header, so the first output line is the hash itself.
    RunResult sql =
        server.Script({"sql", "-N", "-e", "select passwd from tbl_sys_user where user_id='ipdb'"});
    ASSERT_EQ(sql.exitCode, 0) << sql.output;
    std::string stored = sql.output.substr(0, sql.output.find('\n'));
    EXPECT_EQ(VerifyOperatorPassword(stored, "s3cret'\""), PasswordCheck::Match) << stored;
    EXPECT_EQ(VerifyOperatorPassword(stored, "ipdb"), PasswordCheck::Mismatch);

    ASSERT_TRUE(server.Stop());
    status = server.Script({"status"});
    // With the instance stopped, status exits with 3 and sql fails.
    EXPECT_EQ(status.exitCode, 3) << status.output;
    RunResult stopped = server.Script({"sql", "-e", "select 1"});
    EXPECT_NE(stopped.exitCode, 0);
    ASSERT_TRUE(server.Start()) << "the instance starts again on its data";
}

TEST(DbScript, StartPointsTheSettingsStoreAtTheServerSoProgramsConnect) {
    testsupport::TempDir root;
    std::filesystem::create_directories(root / "bin");
    // The script finds its helper tools under the root's bin folder, so copies of the built tools
    // are placed there.
    std::filesystem::copy_file(K4200_REG, root / "bin/k4200-reg");
    std::filesystem::copy_file(K4200_PWHASH_TOOL, root / "bin/k4200-pwhash");
    setenv("K4200_ROOT", root.Path().c_str(), 1);
    setenv("K4200_REGISTRY", (root / "registry").c_str(), 1);
    unsetenv("K4200_DB_DIR");
    unsetenv("K4200_PWHASH");
    setenv("K4200_DB_SETTINGS", "1", 1);
    setenv("K4200_DB_SMALL", "1", 1);
    RunResult start = testsupport::Run(K4200_DB_SCRIPT_PATH, {"start"});
    ASSERT_EQ(start.exitCode, 0) << start.output;

    database_param param;
    // ReadDbConfig returns 1 once the script has written the settings: the socket under the root's
    // mysql folder, the database ipdb, and an empty password.
    EXPECT_EQ(ReadDbConfig(&param), 1);
    EXPECT_STREQ(param.unix_socket, (root / "mysql/mysqld.sock").c_str());
    EXPECT_STREQ(param.database, "ipdb");
    EXPECT_STREQ(param.password, "");
    {
        // Default-constructed, it reads the settings itself, which shows that a program needs only
        // what the script wrote.
        CDBOper oper;  // as every program of the instance does
        EXPECT_TRUE(oper.Connected()) << oper.ErrorText();
        EXPECT_EQ(oper.Query("select user_id from tbl_sys_user"), 1);
        EXPECT_EQ(oper.FieldValue("user_id", 1), "ipdb");
    }
    // Stops the server so it does not outlive the test's temporary root.
    RunResult stop = testsupport::Run(K4200_DB_SCRIPT_PATH, {"stop"});
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
}

}  // namespace
