/*
 * Tests CServiceControl against a service manager that SystemdStandIn serves, and
 * ReportServiceStatus against a local datagram socket. Each test sets up the units it needs, calls
 * OpenManager before any OpenService, and checks both the returned errno values and the unit
 * properties SystemdStandIn records. The codes seen are ENOTCONN with no manager, EBADF with no
 * open service, ENOENT for an unknown unit, EPERM when Remove refuses and EINVAL for bad input.
 * Reload counts show how many times each operation asked the manager to reload.
 */
#include "platform/cservicecontrol.h"

#include "testsupport/systemdstandin.h"
#include "testsupport/testsupport.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using testsupport::FileExists;
using testsupport::PointSystemBusNowhere;
using testsupport::ReadFile;
using testsupport::SystemdStandIn;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

TEST(CServiceControl, WithoutABusOpeningTheManagerFailsWithItsErrno) {
    TempDir dir;
    // With the system bus pointed at an empty folder, OpenManager reports ENOENT, and later calls
    // give ENOTCONN because no manager connection exists.
    PointSystemBusNowhere(dir.Path());
    CServiceControl services;
    int e = services.OpenManager();
    EXPECT_EQ(e, ENOENT) << services.LastError();
    EXPECT_EQ(services.OpenService("mariadb"), ENOTCONN);
    EXPECT_EQ(services.Start(), ENOTCONN);
}

TEST(CServiceControl, UnitNamesGetTheServiceSuffixOnce) {
    // The ".service" suffix is added only when missing, so an already full name passes unchanged.
    EXPECT_EQ(CServiceControl::UnitNameOf("mariadb"), "mariadb.service");
    EXPECT_EQ(CServiceControl::UnitNameOf("mariadb.service"), "mariadb.service");
}

// One unit through its whole life: open, binary path, start, stop, start type, remove.
TEST(CServiceControl, EveryOperationReachesTheManager) {
    TempDir dir;
    // The unit's file lies in the same temporary folder later passed to Remove, so Remove is
    // allowed to delete it.
    std::string fragment = dir / "k4200-down.service";
    WriteFile(fragment, "[Service]\nExecStart=/opt/k4200/bin/K4200fetch\n");
    // The unit starts disabled with a program and one argument; QueryBinaryPath has to report the
    // program path alone.
    SystemdStandIn standIn(
        {{"k4200-down.service", {"/opt/k4200/bin/K4200fetch", "-x"}, fragment, "disabled"}}, "");

    CServiceControl services;
    ASSERT_EQ(services.OpenManager(), 0) << services.LastError();
    ASSERT_EQ(services.OpenService("k4200-down"), 0) << services.LastError();
    EXPECT_EQ(services.UnitName(), "k4200-down.service");

    std::string path;
    ASSERT_EQ(services.QueryBinaryPath(&path), 0) << services.LastError();
    EXPECT_EQ(path, "/opt/k4200/bin/K4200fetch");

    // Before Start the unit is not active, so a short wait ends in ETIMEDOUT rather than success.
    EXPECT_EQ(services.WaitActive(200), ETIMEDOUT);
    EXPECT_EQ(services.Start(), 0) << services.LastError();
    EXPECT_EQ(services.WaitActive(5000), 0) << services.LastError();
    EXPECT_EQ(standIn.UnitProperty("k4200-down.service", "ActiveState"), "active");
    std::string state;
    EXPECT_EQ(services.QueryActiveState(&state), 0);
    EXPECT_EQ(state, "active");
    EXPECT_EQ(services.Stop(), 0) << services.LastError();
    EXPECT_EQ(standIn.UnitProperty("k4200-down.service", "ActiveState"), "inactive");

    // Two successful changes and one EINVAL rejection of start type 7 together leave the reload
    // count at 2.
    EXPECT_EQ(services.SetStartType(CServiceControl::kAutoStart), 0) << services.LastError();
    EXPECT_EQ(standIn.UnitProperty("k4200-down.service", "UnitFileState"), "enabled");
    EXPECT_EQ(services.SetStartType(CServiceControl::kDemandStart), 0) << services.LastError();
    EXPECT_EQ(standIn.UnitProperty("k4200-down.service", "UnitFileState"), "disabled");
    EXPECT_EQ(services.SetStartType(7), EINVAL);
    EXPECT_EQ(standIn.Reloads(), 2u);

    // Enabling again first shows that Remove also disables the unit as it deletes the file; this
    // enable and the removal raise the count from 2 to 4.
    ASSERT_EQ(services.SetStartType(CServiceControl::kAutoStart), 0);
    EXPECT_EQ(services.Remove(dir.Path()), 0) << services.LastError();
    EXPECT_FALSE(FileExists(fragment));
    EXPECT_EQ(standIn.UnitProperty("k4200-down.service", "UnitFileState"), "disabled");
    EXPECT_EQ(standIn.Reloads(), 4u);
}

// Removing a service deletes only a unit file that this program could have installed; a
// package's unit file, a link to one, or a path that leads out of the folder stays, and so does
// the service's state.
TEST(CServiceControl, RemoveLeavesUnitFilesOutsideItsOwnFolderAlone) {
    TempDir units, lib;
    std::filesystem::create_directories(lib / "system");
    const std::string packaged = lib / "system/mariadb.service";
    WriteFile(packaged, "[Service]\nExecStart=/usr/sbin/mariadbd\n");
    const std::string linked = units / "linked.service";
    ASSERT_EQ(symlink(packaged.c_str(), linked.c_str()), 0);
    // Three files Remove has to refuse: one in another folder, a symlink inside the unit folder
    // that points out of it, and a path that climbs out through "..", like
    // <units>/../<lib>/system/mariadb.service.
    const std::string dotted =
        units / ("../" + std::filesystem::path(lib.Path()).filename().string() + "/system/mariadb.service");
    const std::vector<SystemdStandIn::Unit> cases = {
        {"mariadb.service", {"/usr/sbin/mariadbd"}, packaged, "enabled"},
        {"linked.service", {"/usr/sbin/mariadbd"}, linked, "enabled"},
        {"dotted.service", {"/usr/sbin/mariadbd"}, dotted, "enabled"},
    };
    SystemdStandIn standIn(cases, "");
    CServiceControl services;
    ASSERT_EQ(services.OpenManager(), 0) << services.LastError();
    for (const SystemdStandIn::Unit& unit : cases) {
        ASSERT_EQ(services.OpenService(unit.name), 0) << services.LastError();
        // Each refusal returns EPERM, says "not removed" in LastError and leaves the unit enabled.
        EXPECT_EQ(services.Remove(units.Path()), EPERM) << unit.name;
        EXPECT_NE(services.LastError().find("not removed"), std::string::npos) << services.LastError();
        EXPECT_EQ(standIn.UnitProperty(unit.name, "UnitFileState"), "enabled") << unit.name;
    }
    // K4200_UNIT_DIR sets the folder Remove checks against when called without one; even with it
    // pointed at the units folder, the packaged file is refused.
    setenv("K4200_UNIT_DIR", units.Path().c_str(), 1);
    ASSERT_EQ(services.OpenService("mariadb"), 0) << services.LastError();
    EXPECT_EQ(services.Remove(), EPERM) << "the default folder is the one Install uses";
    unsetenv("K4200_UNIT_DIR");
    EXPECT_TRUE(FileExists(packaged));
    EXPECT_TRUE(FileExists(linked));
    // No refusal reloads the manager.
    EXPECT_EQ(standIn.Reloads(), 0u);
}

TEST(CServiceControl, AServiceThatDoesNotExistFailsToOpenWithENOENT) {
    TempDir dir;
    // The only unit has no file path.
    SystemdStandIn standIn({{"mariadb.service", {"/usr/sbin/mariadbd"}, "", "enabled"}}, "");
    CServiceControl services;
    ASSERT_EQ(services.OpenManager(), 0) << services.LastError();
    EXPECT_EQ(services.OpenService("no-such-service"), ENOENT);
    // The error text gives the full unit name, suffix included.
    EXPECT_NE(services.LastError().find("no-such-service.service"), std::string::npos)
        << services.LastError();
    // Nothing is open afterwards, so nothing can be started by mistake.
    EXPECT_EQ(services.Start(), EBADF);
    // Remove and QueryBinaryPath also give EBADF when the last OpenService failed.
    EXPECT_EQ(services.Remove(), EBADF);
    std::string path;
    EXPECT_EQ(services.QueryBinaryPath(&path), EBADF);
    // The manager stays usable.
    EXPECT_EQ(services.OpenService("mariadb"), 0) << services.LastError();
}

TEST(CServiceControl, InstallWritesAUnitThatRunsTheProgramWithoutAShell) {
    TempDir dir;
    // No units exist at first; the folder given here is also where Install writes the new unit.
    SystemdStandIn standIn({}, dir.Path());
    CServiceControl services;
    ASSERT_EQ(services.OpenManager(), 0) << services.LastError();
    // A space in the program path and the "$", ";" and "%" characters in arguments all have to
    // survive the unit file's quoting.
    std::vector<std::string> argv = {"/opt/k 4200/bin/K4200fetch", "$HOME", "a;b", "100%"};
    ASSERT_EQ(services.Install("Norvane_K4200_Down", "Norvane K4200 Down Client", argv, true, dir.Path()), 0)
        << services.LastError();
    std::string unit = ReadFile(dir / "Norvane_K4200_Down.service");
    EXPECT_NE(unit.find("Description=Norvane K4200 Down Client\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("Type=notify\n"), std::string::npos) << unit;
    // Every word is double-quoted, "$" is doubled to "$$" and "%" to "%%", so systemd expands
    // neither variables nor specifiers and no shell is involved.
    EXPECT_NE(unit.find("ExecStart=\"/opt/k 4200/bin/K4200fetch\" \"$$HOME\" \"a;b\" \"100%%\"\n"),
              std::string::npos)
        << unit;
    // Install reloads the manager once, after which it opens the new unit itself.
    EXPECT_EQ(standIn.Reloads(), 1u);
    // After the reload the manager knows the unit and its program.
    EXPECT_EQ(services.UnitName(), "Norvane_K4200_Down.service");
    std::string path;
    ASSERT_EQ(services.QueryBinaryPath(&path), 0) << services.LastError();
    EXPECT_EQ(path, "/opt/k 4200/bin/K4200fetch");

    // A relative program path and an argument holding a newline are refused with EINVAL before any
    // file is written.
    EXPECT_EQ(services.Install("bad", "x", {"relative/program"}, false, dir.Path()), EINVAL);
    EXPECT_EQ(services.Install("bad", "x", {"/bin/true", "two\nlines"}, false, dir.Path()), EINVAL);
    EXPECT_FALSE(FileExists(dir / "bad.service"));
}

// The stand-in's bus and mock keep their files in the temporary folder; none is left behind.
TEST(SystemdStandIn, LeavesNothingInTheTemporaryFolder) {
    TempDir tmp;
    const char* before = getenv("TMPDIR");
    const std::string saved = before != nullptr ? before : "";
    // TMPDIR points at a fresh folder while SystemdStandIn lives and is restored, or unset if it
    // was unset, afterwards.
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    {
        // The inner scope ends SystemdStandIn before the folder is listed.
        SystemdStandIn standIn({{"mariadb.service", {"/usr/sbin/mariadbd"}, "", "enabled"}}, "");
        EXPECT_EQ(standIn.UnitProperty("mariadb.service", "UnitFileState"), "enabled");
    }
    if (before != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.Path())) left.push_back(entry.path());
    // left.front() is streamed only when the expectation fails, that is when the list is not
    // empty.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST(ReportServiceStatus, ReachesTheNotifySocketOnlyWhenThereIsOne) {
    unsetenv("NOTIFY_SOCKET");
    // With no NOTIFY_SOCKET the report sends nothing and returns 0; each report that reaches a
    // socket returns 1.
    EXPECT_EQ(ReportServiceStatus(ServiceState::Running), 0);

    TempDir dir;
    std::string socketPath = dir / "notify";
    // A datagram socket bound to a path receives each report as one datagram, as the manager's
    // notify socket would.
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);

    struct Case {
        ServiceState state;
        std::string text;
        std::string expected;
    };
    // Running adds READY=1 and StopPending adds STOPPING=1 before the STATUS line; for Starting
    // with a text only that text is sent as STATUS.
    const Case cases[] = {
        {ServiceState::Running, "", "READY=1\nSTATUS=running"},
        {ServiceState::StopPending, "", "STOPPING=1\nSTATUS=stopping"},
        {ServiceState::Starting, "looking for the server", "STATUS=looking for the server"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportServiceStatus(c.state, c.text), 1);
        char buffer[256] = {};
        // The zeroed buffer keeps one byte free, and n gives the datagram's length.
        ssize_t n = recv(fd, buffer, sizeof(buffer) - 1, 0);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), c.expected);
    }
    unsetenv("NOTIFY_SOCKET");
    close(fd);
}

}  // namespace
