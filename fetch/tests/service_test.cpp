// K4200fetch's service options against the systemd stand-in on a private bus.
#include "platform/cservicecontrol.h"
#include "testsupport/systemdstandin.h"
#include "testsupport/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::SystemdStandIn;
using testsupport::TempDir;

namespace {

// Name of the unit the program installs, read from the unit directory and queried from the service
// manager.
const std::string kUnit = std::string(kFetchServiceName) + ".service";

TEST(K4200fetchService, InstallStartStopStartTypeAndRemove) {
    TempDir units;
    // Sends the unit file to units, where the test reads it back.
    setenv("K4200_UNIT_DIR", units.Path().c_str(), 1);
    SystemdStandIn standIn({}, units.Path());

    // -i 1 installs; the unit must be of notify type, run the binary's canonical path in quotes
    // and be enabled.
    auto install = testsupport::Run(K4200FETCH, {"-i", "1"});
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const std::string unit = ReadFile(units / kUnit);
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("Description=Norvane K4200 Down Client\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("ExecStart=\"" + std::filesystem::canonical(K4200FETCH).string() + "\"\n"),
              std::string::npos)
        << unit;
    EXPECT_EQ(standIn.UnitProperty(kUnit, "UnitFileState"), "enabled") << "installed for automatic start";

    struct Step {
        std::vector<std::string> args;
        const char* property;
        const char* value;
    };
    // Run in order, since each step acts on the state the previous one left: start, stop, then -t
    // 3 disables and -t 2 enables again.
    const Step steps[] = {
        {{"-s"}, "ActiveState", "active"},
        {{"-k"}, "ActiveState", "inactive"},
        {{"-t", "3"}, "UnitFileState", "disabled"},
        {{"-t", "2"}, "UnitFileState", "enabled"},
    };
    for (const Step& step : steps) {
        auto r = testsupport::Run(K4200FETCH, step.args);
        EXPECT_EQ(r.exitCode, 0) << step.args[0] << ": " << r.output;
        EXPECT_EQ(standIn.UnitProperty(kUnit, step.property), step.value) << step.args[0];
    }
    auto remove = testsupport::Run(K4200FETCH, {"-r"});
    EXPECT_EQ(remove.exitCode, 0) << remove.output;
    // -r must delete the unit file.
    EXPECT_FALSE(FileExists(units / kUnit));
    unsetenv("K4200_UNIT_DIR");
}

TEST(K4200fetchService, AServiceThatIsNotInstalledIsReportedWithItsErrorNumber) {
    // With no units known, each of -s, -k and -r exits with 1 and reports error 2.
    SystemdStandIn standIn({}, "");
    for (const char* option : {"-s", "-k", "-r"}) {
        auto r = testsupport::Run(K4200FETCH, {option});
        EXPECT_EQ(r.exitCode, 1) << option;
        EXPECT_NE(r.output.find("Fail.Error : 2 "), std::string::npos) << option << ": " << r.output;
    }
}

TEST(K4200fetchService, RefusedStartIsReported) {
    // A unit whose last field is true makes the start fail; the program reports 13, and the unit
    // stays inactive.
    SystemdStandIn standIn({{kUnit, {"/opt/k4200/bin/K4200fetch"}, "", "enabled", true}}, "");
    auto r = testsupport::Run(K4200FETCH, {"-s"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Fail.Error : 13 "), std::string::npos) << r.output;
    EXPECT_EQ(standIn.UnitProperty(kUnit, "ActiveState"), "inactive");
}

TEST(K4200fetchService, TheCommandLineIsChecked) {
    TempDir dir;
    // With the system bus pointed at a path inside dir, no bus can be reached.
    testsupport::PointSystemBusNowhere(dir.Path());
    const std::string usage = "Usage: " + std::string(K4200FETCH) + " -in -r -s -k -tn -d\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        bool hi;
        bool usage;
    };
    // Unknown options and a bare -t print the greeting and the usage; conflicting or out-of-range
    // arguments print the usage without the greeting.
    const Case cases[] = {
        {{"-x"}, 1, true, true},
        {{"-h"}, 1, true, true},
        {{"-t"}, 1, true, true},
        {{"-s", "-k"}, 1, false, true},
        {{"-i", "0"}, 1, false, true},
        {{"-t", "-1"}, 1, false, true},
        // A bare -i installs; without a bus the install itself fails, with its error number.
        {{"-i"}, 1, true, false},
    };
    for (const Case& c : cases) {
        auto r = testsupport::Run(K4200FETCH, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << ": " << r.output;
        EXPECT_EQ(r.output.find("hi!\n") != std::string::npos, c.hi) << c.args[0] << ": " << r.output;
        EXPECT_EQ(r.output.find(usage) != std::string::npos, c.usage) << c.args[0] << ": " << r.output;
    }
    // The bare -i output must name the service and carry error 2.
    auto install = testsupport::Run(K4200FETCH, {"-i"});
    EXPECT_NE(install.output.find("Install service Norvane_K4200_Down: Fail.Error : 2 "), std::string::npos)
        << install.output;
}

}  // namespace
