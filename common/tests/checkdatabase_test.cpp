// The start-up table check against a real MariaDB server of the test's own.
#include "common/scrambler.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "common/tests/storefixture.h"
#include "platform/processes.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::Run;
using testsupport::RunCopied;
using testsupport::RunResult;

namespace {

// A throw-away server on a data folder and socket inside the test's folder, without networking,
// run by and administered as the user who runs the test.
class TestServer {
public:
    explicit TestServer(const std::string& folder)
        : data_(folder + "/data"), socket_(folder + "/mysqld.sock"), log_(folder + "/mysqld.err") {
        std::vector<std::string> common = {"--no-defaults", "--datadir=" + data_,
                                           "--innodb-log-file-size=4M"};
        std::vector<std::string> install = common;
        install.insert(install.end(),
                       {"--auth-root-authentication-method=socket", "--skip-test-db", "--user=" + User()});
        RunResult r = Run("/usr/bin/mariadb-install-db", install);
        if (r.exitCode != 0) {
            ADD_FAILURE() << "mariadb-install-db: " << r.output;
            return;
        }
        std::vector<std::string> serve = common;
        serve.insert(serve.end(),
                     {"--socket=" + socket_, "--skip-networking", "--pid-file=" + folder + "/mysqld.pid",
                      "--log-error=" + log_, "--innodb-buffer-pool-size=16M", "--user=" + User()});
        SpawnOptions options;
        options.stdinFile = "/dev/null";
        options.outputFile = folder + "/mysqld.out";
        if (SpawnProgram("/usr/sbin/mariadbd", serve, options, &pid_) != 0) {
            ADD_FAILURE() << "cannot start mariadbd";
            return;
        }
        for (int i = 0; i < 300 && !Answers(); ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;  // ended already
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!Answers()) ADD_FAILURE() << "the test server did not start: " << ReadFile(log_);
    }

    ~TestServer() {
        if (pid_ <= 0) return;
        if (Run("/usr/bin/mariadb-admin", {"--no-defaults", "-S", socket_, "-u", User(), "shutdown"})
                .exitCode != 0) {
            kill(pid_, SIGKILL);
        }
        int status;
        WaitProgram(pid_, &status);
    }

    bool Sql(const std::string& statements) {
        RunResult r =
            Run("/usr/bin/mariadb", {"--no-defaults", "-S", socket_, "-u", User(), "-e", statements});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.exitCode == 0;
    }

    const std::string& Socket() const { return socket_; }

private:
    // The server runs as the user who runs the test, who is also its administrator over the
    // socket (root only when that user is root).
    static std::string User() {
        const passwd* user = getpwuid(getuid());
        return user != nullptr ? user->pw_name : "";
    }

    bool Answers() {
        return FileExists(socket_) &&
               Run("/usr/bin/mariadb-admin", {"--no-defaults", "-S", socket_, "-u", User(), "ping"})
                       .exitCode == 0;
    }

    std::string data_, socket_, log_;
    pid_t pid_ = -1;
};

// The daily logs a program in folder wrote.
std::string DailyLog(const std::string& folder) {
    std::string text;
    if (DIR* d = opendir((folder + "/log").c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".log")
                text += ReadFile(folder + "/log/" + name);
        }
        closedir(d);
    }
    return text;
}

using CheckDatabaseRealTest = StoreTest;

TEST_F(CheckDatabaseRealTest, TheCheckConnectsWithTheStoredCredentialsAndChecksTheSchema) {
    TestServer server(dir_.Path());
    ASSERT_TRUE(
        server.Sql("create database ipdb2; create table ipdb2.tbl_ticket (csn int) engine=MyISAM;"
                   "create user k4200@localhost identified by 'pa ss\"#word';"
                   "grant all on ipdb2.* to k4200@localhost;"));
    ASSERT_TRUE(settings::SetDataBase("ipdb2"));
    ASSERT_TRUE(settings::SetUserName("k4200"));
    ASSERT_TRUE(settings::SetPassword(ScramblePassword("pa ss\"#word")));
    ASSERT_TRUE(settings::SetHost("localhost"));
    ASSERT_TRUE(settings::SetUnix_Socket(server.Socket()));

    std::string bin = dir_ / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    // A database no run has used yet ended nothing badly: its first start checks nothing.
    RunResult r = RunCopied(SETTINGS_PROBE, bin, {"checkdb"});
    EXPECT_EQ(r.output, "result=0\n");

    // After a run that did not end in order the tool's notes go to the daily log, not the terminal.
    ASSERT_TRUE(settings::SetDBLoginOn(true));
    r = RunCopied(SETTINGS_PROBE, bin, {"checkdb"});
    EXPECT_EQ(r.output, "result=1\n");
    std::string log = DailyLog(bin);
    EXPECT_NE(log.find("mysqlcheck: ipdb2.tbl_ticket"), std::string::npos) << log;
    EXPECT_NE(log.find("OK"), std::string::npos) << log;

    // A wrong stored password shows that the credentials come from the store.
    ASSERT_TRUE(settings::SetPassword(ScramblePassword("wrong")));
    r = RunCopied(SETTINGS_PROBE, bin, {"checkdb"});
    EXPECT_EQ(r.output, "result=1\n");
    log = DailyLog(bin);
    EXPECT_NE(log.find("mysqlcheck: "), std::string::npos) << log;
    EXPECT_NE(log.find("Access denied for user 'k4200'"), std::string::npos) << log;
}

}  // namespace
