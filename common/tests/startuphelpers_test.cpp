/*
 * Tests the start-up helpers against a private settings store for each test. Text and time helpers
 * are checked against tables of cases. The version, update, process, database and service helpers
 * run either in this process or through a probe program copied into a scratch folder, whose bin/
 * holds small shell scripts in place of the real tools. Each script records its arguments or a
 * marker file under the test folder, so the test reads back what was run. Names built from this
 * process id keep the tests' scripts apart in the system's process list.
 */
#include "common/startuphelpers.h"

#include "common/cconfig.h"
#include "common/messages.h"
#include "common/scrambler.h"
#include "common/settings.h"
#include "common/tests/storefixture.h"

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RunCopied;
using testsupport::RunResult;
using testsupport::SystemdStandIn;
using testsupport::WriteFile;

namespace {

// Writes an executable shell script and returns its path, so one call both creates a program and
// names it; mode 0755 is what lets StartProgram and the probe run it.
std::string Script(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

// Polls up to 250 times, 20 ms apart (about five seconds), for a file that a detached script
// writes; the final FileExists decides, so a file that appears during the last sleep still counts.
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 250 && !FileExists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return FileExists(path);
}

// The pid makes the name differ between concurrent runs of the test binary, e.g. prefix "k42sp"
// and pid 12345 give "k42sp12345".
std::string ShortUniqueName(const char* prefix) {
    return prefix + std::to_string(getpid());
}

// Days are never split off and the hour keeps only two digits: 123*3600+4*60+5 = 442805 s is 123 h
// 4 min 5 s, shown as "23:04:05", while 99 h still shows as 99.
TEST(FormatDuration, ShowsHoursMinutesAndSecondsWithTwoDigitsEach) {
    const std::pair<long long, const char*> cases[] = {
        {0, "00:00:00"},
        {59, "00:00:59"},
        {60, "00:01:00"},
        {3599, "00:59:59"},
        {3600, "01:00:00"},
        {86399, "23:59:59"},
        {99 * 3600 + 1, "99:00:01"},
        {100 * 3600, "00:00:00"},  // only the last two digits of the hour are kept
        {123 * 3600 + 4 * 60 + 5, "23:04:05"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

// Covers leap-year February (2024-02-28 23:00 plus an hour is the 29th, in 2023 it is March 1st),
// a year boundary and a negative step back across a month. Input that is not exactly YYYY-MM-DD
// HH:MM:SS, or is not a real date such as 2023-02-29, yields an empty string.
TEST(AddSeconds, CountsAcrossDaysMonthsAndYears) {
    struct Case {
        const char* from;
        long long seconds;
        const char* to;
    };
    const Case cases[] = {
        {"2024-05-06 23:59:30", 45, "2024-05-07 00:00:15"},
        {"2024-02-28 23:00:00", 3600, "2024-02-29 00:00:00"},
        {"2023-02-28 23:00:00", 3600, "2023-03-01 00:00:00"},
        {"2023-12-31 23:59:59", 1, "2024-01-01 00:00:00"},
        {"2024-03-01 00:00:10", -20, "2024-02-29 23:59:50"},
        {"2024-01-01 10:00:00", 2 * 86400 + 5, "2024-01-03 10:00:05"},
        {"2024-01-01 10:00:00", 0, "2024-01-01 10:00:00"},
        // not a time: nothing
        {"2023-02-29 00:00:00", 1, ""},
        {"2024-1-01 00:00:00", 1, ""},
        {"2024-01-01T00:00:00", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddSeconds(c.from, c.seconds), c.to) << c.from << " + " << c.seconds;
}

// Each case runs through both the std::string and the char-array form; only trailing spaces, CR
// and LF go, so a trailing tab and a leading space survive and an all-blank string becomes empty.
TEST(TrimRightBlanks, RemovesTrailingBlanksCrAndLfOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"ipdb  \r\n", "ipdb"}, {"a b", "a b"}, {"tab\t", "tab\t"},
        {" \r\n \n", ""},       {"", ""},       {" lead", " lead"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        TrimRightBlanks(text);
        EXPECT_EQ(text, out);
        // 32 bytes hold every input in the table with its terminator.
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%s", in);
        TrimRightBlanks(buffer);
        EXPECT_STREQ(buffer, out);
    }
}

using StartupTest = StoreTest;

// With no database set in the main key, ReadVersions returns 0 and clears both outputs. Once the
// key exists, a stored 03.00.07 with 03.00.09 available reads back as 03.00.08, and the store
// itself holds 03.00.08 afterwards.
TEST_F(StartupTest, ReadVersionsRewritesAnOlderStoredVersion) {
    std::string version = "x", newVersion = "y";
    EXPECT_EQ(ReadVersions(&version, &newVersion), 0);  // no main key
    EXPECT_EQ(version, "");
    EXPECT_EQ(newVersion, "");

    ASSERT_TRUE(settings::SetDataBase("ipdb"));
    ASSERT_TRUE(settings::SetVerSion("03.00.07"));
    ASSERT_TRUE(settings::SetNewVerSion("03.00.09"));
    EXPECT_EQ(ReadVersions(&version, &newVersion), 1);
    EXPECT_EQ(version, "03.00.08");
    EXPECT_EQ(newVersion, "03.00.09");
    EXPECT_EQ(settings::VerSion(), "03.00.08");
}

// Records every confirmation text and declines it, and answers No to three-way questions, so a
// test can count what CheckUpdate asks without any upgrade going ahead.
class AnsweringSink : public IMessageSink {
public:
    void Info(const std::string&) override {}
    void Error(const std::string&) override {}
    bool Confirm(const std::string& text) override {
        questions.push_back(text);
        return false;
    }
    int YesNoCancel(const std::string&) override { return kAnswerNo; }
    std::vector<std::string> questions;
};

// One test for every path of the update check, run one after the other: the check looks for the
// download service and the updater among all processes, so two such tests must not overlap.
TEST_F(StartupTest, CheckUpdateOffersAnUpgradeOnlyForANewerVersion) {
    // After each case below the stored version reads 03.00.08 whatever was stored, and the
    // expected question text relies on that.
    ASSERT_TRUE(settings::SetDataBase("ipdb"));
    struct Case {
        const char* stored;
        const char* newest;
        bool asked;
    };
    // Only a newest version that compares greater asks: 03.00.08a beats 03.00.08 by being longer
    // with an equal prefix. An empty stored version ends as 03.00.08, equal to the newest, so it
    // gets result 1 and the up-to-date message like the equal, older and empty-newest cases.
    const Case cases[] = {
        {"03.00.07", "", false},  // an empty newest version never offers an upgrade
        {"", "03.00.08", false},         {"03.00.08", "03.00.07", false}, {"03.00.08", "03.00.09", true},
        {"03.00.08", "03.00.08a", true},  // compared upper-cased, byte by byte
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(settings::SetVerSion(c.stored));
        ASSERT_TRUE(settings::SetNewVerSion(c.newest));
        AnsweringSink sink;
        // The sink is set only around the call and reset to null before any assertion, so no later
        // code is left holding a pointer to this loop-local object.
        SetMessageSink(&sink);
        std::string message;
        int result = CheckUpdate(0, &message);
        SetMessageSink(nullptr);
        EXPECT_EQ(settings::VerSion(), "03.00.08");
        if (c.asked) {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(sink.questions.size(), 1u);
            EXPECT_EQ(sink.questions[0],
                      std::string("当前版本:03.00.08,最新版本:") + c.newest + ",是否要升级到最新版本?");
        } else {
            EXPECT_EQ(result, 1) << c.stored << " / " << c.newest;
            EXPECT_EQ(message, "已经是最新版本，不需要升级");
            EXPECT_TRUE(sink.questions.empty());
        }
    }

    // In an instance of its own: bin/ with the program, update/ beside it.
    std::string bin = dir_ / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "update").c_str(), 0755), 0);
    // Both scripts write their markers into bin/.., which is dir_, so the test finds fetch-ran and
    // updater-ran there.
    Script(bin + "/K4200fetch", "echo \"$@\" > \"$(dirname \"$0\")/../fetch-ran\"\n");
    // The updater stays alive for 1.5 s after touching its marker, and its output goes to
    // /dev/null so nothing it prints mixes into the probe output compared below.
    Script(bin + "/K4200Update",
           "exec >/dev/null 2>&1\ntouch \"$(dirname \"$0\")/../updater-ran\"\nsleep 1.5\n");

    // Nothing newer: asked by hand, the download service is started in console mode.
    ASSERT_TRUE(settings::SetNewVerSion(""));
    // The probe's arguments are the first CheckUpdate argument and the answer its own sink gives.
    // Result 0 with an empty message means the fetch script was started, and its marker shows the
    // single argument -d.
    RunResult r = RunCopied(SETTINGS_PROBE, bin, {"checkupdate", "1", "yes"});
    EXPECT_EQ(r.output, "result=0 message=\n");
    ASSERT_TRUE(WaitForFile(dir_ / "fetch-ran"));
    EXPECT_EQ(ReadFile(dir_ / "fetch-ran"), "-d\n");

    // Newer, but the user says no, or nothing is staged: the updater is not started.
    ASSERT_TRUE(settings::SetNewVerSion("03.00.09"));
    // The probe prints each confirmation it is asked. A no and a yes both give result 0 here, and
    // the updater marker stays absent.
    r = RunCopied(SETTINGS_PROBE, bin, {"checkupdate", "0", "no"});
    EXPECT_EQ(r.output,
              "confirm: 当前版本:03.00.08,最新版本:03.00.09,是否要升级到最新版本?\nresult=0 message=\n");
    r = RunCopied(SETTINGS_PROBE, bin, {"checkupdate", "0", "yes"});
    EXPECT_EQ(r.output,
              "confirm: 当前版本:03.00.08,最新版本:03.00.09,是否要升级到最新版本?\nresult=0 message=\n");
    EXPECT_FALSE(FileExists(dir_ / "updater-ran"));

    // Staged by the download service (which writes the list in lower case): the updater starts and
    // the main window is asked to close.
    WriteFile(dir_ / "update/update.ini", "[downfile]\nFile1=K4200\n");
    // Once update/update.ini lists a file, a yes starts the updater and calls the probe's close
    // hook, and CheckUpdate returns 1.
    r = RunCopied(SETTINGS_PROBE, bin, {"checkupdate", "0", "yes"});
    EXPECT_EQ(r.output,
              "confirm: 当前版本:03.00.08,最新版本:03.00.09,是否要升级到最新版本?\nhook called\nresult=1 "
              "message=\n");
    EXPECT_TRUE(FileExists(dir_ / "updater-ran"));
}

// Names must match whole and with the same case: a prefix of this test binary's name or a change
// of case does not count, and an empty name never matches.
TEST_F(StartupTest, IsProcessRunningComparesExactNames) {
    EXPECT_EQ(IsProcessRunning("settings_tests"), 1);
    EXPECT_EQ(IsProcessRunning("settings_test"), 0);
    EXPECT_EQ(IsProcessRunning("Settings_tests"), 0);
    EXPECT_EQ(IsProcessRunning(""), 0);
}

TEST_F(StartupTest, StartProgramStartsOneCopyAndReportsWhatFailed) {
    std::string message;
    // A path under a folder that does not exist gets one message; a missing file in an existing
    // folder and a script that exits at once both get the start-failed message.
    EXPECT_EQ(StartProgram("x", {}, "/nonexistent-k4200/bin/x", "", &message, 10), 0);
    EXPECT_EQ(message, "程序/nonexistent-k4200/bin/x不存在");

    EXPECT_EQ(StartProgram("missing", {}, dir_ / "missing", "", &message, 10), 0);
    EXPECT_EQ(message, "启动" + (dir_ / "missing") + "进程失败");

    std::string quitter = dir_ / ShortUniqueName("k42q");
    Script(quitter, "exit 0\n");
    EXPECT_EQ(StartProgram(ShortUniqueName("k42q"), {}, quitter, "", &message, 300), 0);
    EXPECT_EQ(message, "启动" + quitter + "进程失败");

    std::string name = ShortUniqueName("k42sp");
    // The script appends one line per start, with each argument in brackets, then idles until a
    // stop file appears, so it stays in the process list across both calls.
    std::string program = Script(
        dir_ / name,
        "printf '[%s]' \"$@\" >> \"$(dirname \"$0\")/started\"; echo >> \"$(dirname \"$0\")/started\"\n"
        "exec >/dev/null 2>&1\n"
        "while [ ! -e \"$(dirname \"$0\")/stop\" ]; do sleep 0.05; done\n");
    message.clear();
    // The second identical call must succeed without a second start: the started file holds one
    // line, so a copy already running counts as success.
    EXPECT_EQ(StartProgram(name, {"-d", "a b"}, program, "", &message, 500), 1) << message;
    EXPECT_EQ(StartProgram(name, {"-d", "a b"}, program, "", &message, 500), 1) << message;
    WriteFile(dir_ / "stop", "");
    EXPECT_EQ(ReadFile(dir_ / "started"), "[-d][a b]\n");  // started once, arguments as given
    // Waits up to 2 s for the script to end after the stop file, so its process is gone before the
    // check that follows.
    for (int i = 0; i < 100 && IsProcessRunning(name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(IsProcessRunning(name), 0);
}

TEST_F(StartupTest, RunAndWaitReportsAProgramThatCannotStart) {
    std::string bin = dir_ / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    // runmissing makes the probe run a program that does not exist. It prints result 0, and the
    // trace gets an error line holding the path, a comma, then the arguments joined by spaces.
    RunResult r = RunCopied(SETTINGS_PROBE, bin, {"runmissing"});
    EXPECT_EQ(r.output, "result=0\n");
    EXPECT_NE(ReadFile(bin + "/trace/settings_probeTrace.txt")
                  .find("| error :/nonexistent/k4200/prog,-x a b\n\r\n"),
              std::string::npos);

    int status = 0;
    // RunAndWait returns 1 once the program ran, whatever it exited with, and hands back the exit
    // code: exit 4 gives status 4.
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 4"}, &status), 1);
    EXPECT_EQ(status, 4);
}

TEST_F(StartupTest, TheStoreDefaultsToTheInstanceAndReportsWhatItCannotDo) {
    // With K4200_REGISTRY unset, the probe's store is dir_/registry beside its instance. Reading
    // the db key is traced as failed while DataBase still prints ipdb, SetSuperName fails with a
    // trace line, and SetDataBase succeeds and creates the db key's values file.
    unsetenv("K4200_REGISTRY");
    std::string bin = dir_ / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    RunResult r = RunCopied(SETTINGS_PROBE, bin, {"store"});
    EXPECT_EQ(r.output, "root=" + dir_.Path() + "/registry\nDataBase=ipdb\nSetSuperName=0\nSetDataBase=1\n");
    std::string trace = ReadFile(bin + "/trace/settings_probeTrace.txt");
    EXPECT_NE(trace.find("level_02| 读数据库注册表失败 SOFTWARE\\norvane\\target\\K4200\\db\r\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("| 写注册表失败\r\n"), std::string::npos) << trace;
    EXPECT_TRUE(FileExists(dir_ / "registry/HKEY_LOCAL_MACHINE/SOFTWARE/norvane/target/K4200/db/values"));
}

// A fake mysqlcheck on PATH records what it was given.
class CheckDatabaseTest : public StoreTest {
protected:
    // Puts a fake mysqlcheck first on PATH. It strips --defaults-extra-file= from its first
    // argument, copies that option file and notes its permission bits and path, so the test can
    // inspect what reached the tool after it has ended.
    void SetUp() override {
        StoreTest::SetUp();
        std::string tools = dir_ / "tools";
        ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
        Script(
            tools + "/mysqlcheck",
            "out=\"$(dirname \"$0\")/..\"\n"
            "printf '[%s]' \"$@\" > \"$out/args\"\n"
            "f=\"${1#--defaults-extra-file=}\"\n"
            "cp \"$f\" \"$out/options\"; stat -c %a \"$f\" > \"$out/mode\"; echo \"$f\" > \"$out/path\"\n");
        // PATH is saved (empty when unset) for TearDown to restore; StoreTest::SetUp runs first so
        // that dir_ exists.
        path_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
        setenv("PATH", (tools + ":" + path_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", path_.c_str(), 1); }

    std::string path_;
};

// The tool runs only when DBLoginOn is "1": with the flag missing or "0" the call returns 0 and no
// args file appears.
TEST_F(CheckDatabaseTest, TablesAreCheckedAfterARunThatDidNotEndInOrder) {
    // Missing (no run has used the database yet), "0", and "1".
    ASSERT_TRUE(settings::SetDataBase("ipdb2"));
    EXPECT_EQ(CheckDatabaseAtStart(), 0);
    EXPECT_FALSE(FileExists(dir_ / "args"));
    ASSERT_TRUE(settings::SetDBLoginOn(false));
    EXPECT_EQ(CheckDatabaseAtStart(), 0);
    EXPECT_FALSE(FileExists(dir_ / "args"));
    ASSERT_TRUE(settings::SetDBLoginOn(true));
    EXPECT_EQ(CheckDatabaseAtStart(), 1);
    EXPECT_TRUE(FileExists(dir_ / "args"));
    EXPECT_EQ(settings::Get(settings::values::DBLoginOn), "1");  // the check leaves the flag alone
}

// The password is stored scrambled. The option file must hold it plain and quoted, with the double
// quote and backslash each escaped by a backslash, while the command line carries only the file,
// -F, -r and the database name.
TEST_F(CheckDatabaseTest, CredentialsReachTheToolThroughAPrivateOptionFileOnly) {
    ASSERT_TRUE(settings::SetDataBase("ipdb"));
    ASSERT_TRUE(settings::SetUserName("k4200"));
    ASSERT_TRUE(settings::SetPassword(ScramblePassword("pa ss\"#word\\")));
    ASSERT_TRUE(settings::SetHost("localhost"));
    ASSERT_TRUE(settings::SetPort(3307));
    ASSERT_TRUE(settings::SetUnix_Socket("/opt/k4200/mysql/mysqld.sock"));
    ASSERT_TRUE(settings::SetDBLoginOn(true));
    ASSERT_EQ(CheckDatabaseAtStart(), 1);
    std::string optionFile = ReadFile(dir_ / "path");
    // Drops the newline that echo appended to the path.
    optionFile.pop_back();
    EXPECT_EQ(ReadFile(dir_ / "args"), "[--defaults-extra-file=" + optionFile + "][-F][-r][ipdb]");
    // 600 leaves the file readable by its owner alone.
    EXPECT_EQ(ReadFile(dir_ / "mode"), "600\n");
    EXPECT_EQ(ReadFile(dir_ / "options"),
              "[client]\nuser=\"k4200\"\npassword=\"pa ss\\\"#word\\\\\"\nhost=\"localhost\"\nport=3307\n"
              "socket=\"/opt/k4200/mysql/mysqld.sock\"\n");
    EXPECT_FALSE(FileExists(optionFile));  // removed once the tool has ended
}

TEST_F(StartupTest, TheEmbeddedServerIsStartedByTheInstanceLauncher) {
    std::string bin = dir_ / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "mysql").c_str(), 0700), 0);
    ASSERT_TRUE(settings::SetUnix_Socket(dir_ / "mysql/mysqld.sock"));
    Script(
        bin + "/k4200-db",
        "echo \"$@\" >> \"$(dirname \"$0\")/../launcher-args\"\nexit $(cat \"$(dirname \"$0\")/../exit\")\n");

    // startdb runs bin/k4200-db start and reports by its exit code: 0 gives result 1, anything
    // else gives result 0 with the start-failed message naming the launcher.
    WriteFile(dir_ / "exit", "0");
    RunResult r = RunCopied(SETTINGS_PROBE, bin, {"startdb"});
    EXPECT_EQ(r.output, "result=1 message=\n");
    WriteFile(dir_ / "exit", "1");
    r = RunCopied(SETTINGS_PROBE, bin, {"startdb"});
    EXPECT_EQ(r.output, "result=0 message=启动" + bin + "/k4200-db进程失败\n");
    EXPECT_EQ(ReadFile(dir_ / "launcher-args"), "start\nstart\n");
}

TEST_F(StartupTest, AnInstalledServerIsStartedThroughItsSystemdUnit) {
    std::string sbin = dir_ / "sbin";
    ASSERT_EQ(mkdir(sbin.c_str(), 0755), 0);
    std::string name = ShortUniqueName("k42db");
    std::string server = Script(sbin + "/" + name,
                                "exec >/dev/null 2>&1\n"
                                "while [ ! -e \"$(dirname \"$0\")/stop\" ]; do sleep 0.05; done\n");
    Script(sbin + "/mysqlcheck", "exit 0\n");
    // SystemdStandIn knows one enabled unit, mariadb.service, whose command starts with the fake
    // server. The server path, its folder and tools found in that folder all come from this unit;
    // a tool absent from the folder falls back to its bare name for PATH.
    SystemdStandIn standIn({{"mariadb.service", {server, "--basedir=/usr"}, "", "enabled"}}, "");

    std::string path;
    ASSERT_EQ(GetMySqlServicePath(&path), 1);
    EXPECT_EQ(path, server);
    EXPECT_EQ(MySqlFolder(), sbin + "/");
    EXPECT_EQ(MySqlTool("mysqlcheck"), sbin + "/mysqlcheck");
    EXPECT_EQ(MySqlTool("mysqldump"), "mysqldump");  // not in the server's folder: from PATH

    // Running already: nothing is started.
    std::string message;
    // sh starts the server in the background so it outlives RunAndWait; StartDatabaseService then
    // finds it running, returns 1 and leaves the unit inactive.
    ASSERT_EQ(RunAndWait("/bin/sh", {"-c", "\"$0\" &", server}), 1);
    for (int i = 0; i < 100 && !IsProcessRunning(name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(StartDatabaseService(&message), 1) << message;
    EXPECT_EQ(standIn.UnitProperty("mariadb.service", "ActiveState"), "inactive");
    // The stop file ends the server loop, and the wait makes the next step start from a server
    // that is not running.
    WriteFile(sbin + "/stop", "");
    for (int i = 0; i < 100 && IsProcessRunning(name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(IsProcessRunning(name), 0);

    // Not running: the unit is started; the stand-in starts no process, so the check after the
    // start reports the failure to show.
    EXPECT_EQ(StartDatabaseService(&message), 0);
    EXPECT_EQ(message, "启动" + server + "进程失败");
    EXPECT_EQ(standIn.UnitProperty("mariadb.service", "ActiveState"), "active");

    // A unit the manager does not know.
    ASSERT_TRUE(settings::SetDBService("k4200-no-such-server"));
    EXPECT_EQ(GetMySqlServicePath(&path), 0);
    EXPECT_EQ(MySqlFolder(), "");
}

}  // namespace
