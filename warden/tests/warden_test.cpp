// warden against the systemd stand-in on a private bus.
#include "platform/cservicecontrol.h"
#include "testsupport/systemdstandin.h"
#include "testsupport/testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

using testsupport::FileExists;
using testsupport::SystemdStandIn;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The unit name is kFetchServiceName with ".service" appended. The output checks print it without
// the suffix.
const std::string kUnit = std::string(kFetchServiceName) + ".service";

// Runs the WARDEN binary with args and returns its exit code and output.
testsupport::RunResult Warden(const std::vector<std::string>& args) {
    return testsupport::Run(WARDEN, args);
}

TEST(Warden, StartsStopsAndRemovesAService) {
    TempDir units;
    const std::string fragment = units / kUnit;
    WriteFile(fragment, "[Service]\nExecStart=/opt/k4200/bin/K4200fetch\n");
    // K4200_UNIT_DIR points at the temporary directory holding the fragment. It is unset again at
    // the end of the test.
    setenv("K4200_UNIT_DIR", units.Path().c_str(), 1);
    SystemdStandIn standIn({{kUnit, {"/opt/k4200/bin/K4200fetch"}, fragment, "enabled"}}, "");
    struct Step {
        const char* option;
        std::string output;
        const char* property;
        const char* value;
    };
    const Step steps[] = {
        {"-s", "Starting Service [Norvane_K4200_Down] ...OK\n", "ActiveState", "active"},
        {"-k", "Stop Service [Norvane_K4200_Down] ...OK\n", "ActiveState", "inactive"},
        {"-r", "Remove Service [Norvane_K4200_Down] ...OK\n", "UnitFileState", "disabled"},
    };
    for (const Step& step : steps) {
        // A third argument is ignored, because Run reads only argv[1] and argv[2]. The steps
        // depend on their order: start, then stop, then remove.
        auto r = Warden({step.option, kFetchServiceName, "ignored"});
        EXPECT_EQ(r.exitCode, 0) << step.option;
        EXPECT_EQ(r.output, step.output);
        EXPECT_EQ(standIn.UnitProperty(kUnit, step.property), step.value) << step.option;
    }
    // A successful remove deletes the fragment from the unit directory.
    EXPECT_FALSE(FileExists(fragment));
    unsetenv("K4200_UNIT_DIR");
}

TEST(Warden, FailuresArePrintedAndEndWithZero) {
    TempDir elsewhere;
    const std::string packaged = elsewhere / "mariadb.service";
    WriteFile(packaged, "[Service]\nExecStart=/usr/sbin/mariadbd\n");
    TempDir units;
    setenv("K4200_UNIT_DIR", units.Path().c_str(), 1);
    // The locked unit fails to start and to stop. The mariadb fragment lies outside
    // K4200_UNIT_DIR.
    SystemdStandIn standIn({{"locked.service", {"/usr/bin/locked"}, "", "enabled", true},
                            {"mariadb.service", {"/usr/sbin/mariadbd"}, packaged, "enabled"}},
                           "");
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const Case cases[] = {
        {{"-s", "no-such-unit"},
         "Starting Service [no-such-unit] ...Open Service [no-such-unit] Fail.Error : 2.\n"},
        {{"-s", "locked"}, "Starting Service [locked] ...Fail\n"},
        {{"-k", "locked"}, "Stop Service [locked] ...Fail\n"},
        // A unit file this system did not install is not deleted.
        {{"-r", "mariadb"}, "Remove Service [mariadb] ...Fail\n"},
    };
    for (const Case& c : cases) {
        auto r = Warden(c.args);
        // Every failure still exits with 0 and is visible only in the output.
        EXPECT_EQ(r.exitCode, 0) << c.args[1];
        EXPECT_EQ(r.output, c.output);
    }
    // The failed remove left the fragment outside the unit directory in place.
    EXPECT_TRUE(FileExists(packaged));
    EXPECT_EQ(standIn.UnitProperty("locked.service", "ActiveState"), "inactive");
    unsetenv("K4200_UNIT_DIR");
}

// Names and options are checked before the bus is asked anything: here there is no bus at all.
TEST(Warden, TheCommandLineIsCheckedBeforeAnyBusCall) {
    TempDir dir;
    // Any bus connection fails from here on. So every case except the last must end before the bus
    // is used.
    testsupport::PointSystemBusNowhere(dir.Path());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string output;
    };
    // Run returns -1, which the process exit status shows as 255. "-S" is not "-s", so that case
    // prints nothing. The three invalid names report 22 before any bus call. Only the last case
    // reaches OpenManager and fails with 2.
    const Case cases[] = {
        {{}, 255, "usage : " + std::string(WARDEN) + " option service_name\n"},
        {{"-s"}, 255, "usage : " + std::string(WARDEN) + " option service_name\n"},
        {{"-x", "mariadb"}, 0, ""},
        {{"-S", "mariadb"}, 0, ""},
        {{"-s", "../etc/passwd"},
         0,
         "Starting Service [../etc/passwd] ...Open Service [../etc/passwd] Fail.Error : 22.\n"},
        {{"-k", "a b"}, 0, "Stop Service [a b] ...Open Service [a b] Fail.Error : 22.\n"},
        {{"-r", "x\ny"}, 0, "Remove Service [x?y] ...Open Service [x?y] Fail.Error : 22.\n"},
        {{"-s", "mariadb"}, 0, "Starting Service [mariadb] ...Open Service Database Fail.Error : 2.\n"},
    };
    for (const Case& c : cases) {
        auto r = Warden(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.output, c.output);
    }
}

}  // namespace
