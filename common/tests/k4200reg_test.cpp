/*
 * Drives the built key-editing command as a child process against the fixture's store, which
 * starts with no keys, and checks it against the settings readers and writers linked into this
 * test. Reg passes its arguments to the command whose path the build supplies and returns the exit
 * code and output. The tests cover add, query and delete in both directions, text data read from
 * standard input, the absence of trace and log files, and refusals with their exit codes and
 * messages.
 */
#include "common/settings.h"

#include "common/tests/storefixture.h"

#include <sys/stat.h>

using testsupport::Run;
using testsupport::RunResult;

namespace {

// The database key is a subkey of the main key; a query of the main key lists it as a child.
const std::string kDbKey = "HKLM\\SOFTWARE\\norvane\\target\\K4200\\db";
const std::string kMainKey = "HKLM\\SOFTWARE\\norvane\\target\\K4200";

RunResult Reg(const std::vector<std::string>& args) {
    return Run(K4200_REG, args);
}

using K4200RegTest = StoreTest;

// What an installer writes with the command, the program's own readers see; what the program
// writes, the command shows.
TEST_F(K4200RegTest, ValuesRoundTripBetweenTheCommandAndTheProgram) {
    // One add per row: key path, value name, type switch, and data exactly as typed on the command
    // line.
    struct Add {
        std::string key, name, type, data;
    };
    // Names are matched without regard to case: the Host reader and SetHost both find the
    // lowercase "host", and the later query still shows the "host" spelling the add gave. A DWORD
    // of "-1" reads back as -1, and "0x20" is taken as hexadecimal 32.
    const Add adds[] = {
        {kDbKey, "DataBase", "--sz", "ipdb"},
        {kDbKey, "host", "--sz", "localhost"},  // the configuration tool's spelling
        {kDbKey, "Password", "--sz", ""},
        {kDbKey, "Port", "--dword", "3307"},
        {kDbKey, "Client_Flag", "--dword", "0x20"},
        {kDbKey, "Unix_Socket", "--sz", "/opt/k4200/mysql/mysqld.sock"},
        {kMainKey, "SuperName", "--sz", "长城IP超市"},
        {kMainKey, "Level", "--dword", "-1"},
    };
    for (const Add& a : adds) {
        RunResult r = Reg({"add", a.key, a.name, a.type, a.data});
        EXPECT_EQ(r.exitCode, 0) << a.name << ": " << r.output;
    }
    EXPECT_EQ(settings::DataBase(), "ipdb");
    EXPECT_EQ(settings::Host(), "localhost");
    EXPECT_EQ(settings::Password(), "");
    EXPECT_EQ(settings::Port(), 3307);
    EXPECT_EQ(settings::Client_Flag(), 0x20);
    EXPECT_EQ(settings::Unix_Socket(), "/opt/k4200/mysql/mysqld.sock");
    EXPECT_EQ(settings::SuperName(), "长城IP超市");
    EXPECT_EQ(settings::Level(), -1);

    // Now the other direction. Values written by the program and queried with a lowercase name
    // come back under their stored spelling. The DWORD is shown in hexadecimal, the root
    // abbreviation is expanded, and a blank line comes before and after.
    ASSERT_TRUE(settings::SetDBBackupCycle(5));
    ASSERT_TRUE(settings::SetHost("db.local"));
    RunResult q = Reg({"query", kDbKey, "dbbackupcycle"});
    EXPECT_EQ(q.exitCode, 0);
    EXPECT_EQ(q.output,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\norvane\\target\\K4200\\db\n    DBBackupCycle    REG_DWORD    "
              "0x5\n\n");
    q = Reg({"query", kMainKey});
    EXPECT_EQ(q.exitCode, 0);
    EXPECT_NE(q.output.find("    SuperName    REG_SZ    长城IP超市\n"), std::string::npos) << q.output;
    EXPECT_NE(q.output.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\norvane\\target\\K4200\\db\n"), std::string::npos)
        << q.output;
    q = Reg({"query", kDbKey});
    EXPECT_NE(q.output.find("    host    REG_SZ    db.local\n"), std::string::npos) << q.output;

    // Deleting by an uppercase name removes Port, so the reader falls back to its default of 3306.
    RunResult d = Reg({"delete", kDbKey, "PORT"});
    EXPECT_EQ(d.exitCode, 0) << d.output;
    EXPECT_EQ(settings::Port(), 3306);
}

// A secret given on standard input never appears on a command line; one line end at its end is
// the terminal's or echo's, not the value's.
TEST_F(K4200RegTest, ATextValueCanComeFromStandardInput) {
    // Only a single trailing LF or CRLF is dropped: "two\nlines\n" keeps its inner line end, and
    // empty input stores an empty value.
    const struct {
        std::string input, stored;
    } cases[] = {
        {"pa ss\"#word\n", "pa ss\"#word"},
        {"crlf\r\n", "crlf"},
        {"no line end", "no line end"},
        {"two\nlines\n", "two\nlines"},
        {"", ""},
    };
    const std::string input = dir_ / "input";
    for (const auto& c : cases) {
        testsupport::WriteFile(input, c.input);
        // The data "-" makes the command read standard input, which is fed here from the file just
        // written.
        RunResult r = testsupport::Run(K4200_REG, {"add", kDbKey, "Password", "--sz", "-"}, input);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(settings::Password(), c.stored);
    }
    // With no arguments, the usage text has to mention the standard-input form.
    RunResult usage = Reg({});
    EXPECT_NE(usage.output.find("--sz -"), std::string::npos) << usage.output;
}

// Only the programs that have them write the application trace and the daily log; this command
// leaves nothing beside itself.
TEST_F(K4200RegTest, TheCommandWritesNoTraceAndNoLog) {
    const std::string bin = dir_ / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    // The command runs from a copy in its own folder, once succeeding and once failing with exit
    // 1. Neither run may leave a trace or log folder next to the copy.
    EXPECT_EQ(testsupport::RunCopied(K4200_REG, bin, {"add", kDbKey, "Host", "--sz", "h"}).exitCode, 0);
    EXPECT_EQ(testsupport::RunCopied(K4200_REG, bin, {"query", kDbKey + "\\none"}).exitCode, 1);
    EXPECT_FALSE(testsupport::FileExists(bin + "/trace"));
    EXPECT_FALSE(testsupport::FileExists(bin + "/log"));
}

TEST_F(K4200RegTest, MistakesAreRefusedWithoutTouchingTheStore) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    // Exit 1 marks a well-formed request that failed: a missing key or value, a bad DWORD, or an
    // unwritable path. Exit 2 marks misuse: an unknown root, type or verb, missing data, or no
    // arguments. The first row fails because the fresh store has no database key yet. 4294967296
    // is 2^32, one past the largest DWORD, and a path climbing out with .. is refused as
    // unwritable.
    const Case cases[] = {
        {{"query", kDbKey}, 1, "unable to find"},
        {{"query", kDbKey + "\\none"}, 1, "unable to find"},
        {{"delete", kDbKey, "Port"}, 1, "unable to find"},
        {{"add", "HKXX\\SOFTWARE", "Port", "--dword", "1"}, 2, "Invalid key name"},
        {{"add", kDbKey, "Port", "--dword", "abc"}, 1, "Invalid DWORD"},
        {{"add", kDbKey, "Port", "--dword", "4294967296"}, 1, "Invalid DWORD"},
        {{"add", kDbKey, "Port", "--qword", "1"}, 2, "usage"},
        {{"add", kDbKey, "Port"}, 2, "usage"},
        {{"add", "HKLM\\SOFTWARE\\..\\..\\x", "Port", "--dword", "1"}, 1, "Cannot write"},
        {{"frobnicate", kDbKey}, 2, "usage"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        RunResult r = Reg(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << shown << r.output;
    }
    // None of the refused adds may have created the database key's values file.
    EXPECT_FALSE(testsupport::FileExists(DbKeyFolder() + "/values"));
}

}  // namespace
