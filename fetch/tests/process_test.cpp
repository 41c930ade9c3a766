// K4200fetch as a program: as a console process and as a notify-type service, against the
// download server stand-in in this test's own network namespace.
#include "common/settings.h"
#include "fetch/tests/support/fetchinstance.h"
#include "fetch/tests/support/scriptedserver.h"
#include "platform/cservicecontrol.h"
#include "testsupport/childprocess.h"
#include "testsupport/systemdstandin.h"
#include "testsupport/testsupport.h"
#include "tools/k4200-downsvr/cdownserver.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::ReadFile;

namespace {

// Name of the unit file the service manager uses for the program's service.
const std::string kUnit = std::string(kFetchServiceName) + ".service";

// Fills size bytes from a linear congruential generator with a fixed seed, keeping the bits from
// 16 up, so the data is the same on every run and compresses poorly.
std::string Binary(std::size_t size) {
    std::string data(size, '\0');
    std::uint32_t x = 12345;
    for (char& c : data) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 16);
    }
    return data;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // The result of stat is not checked; if the path is missing, st stays zeroed and 0 is
    // returned.
    stat(path.c_str(), &st);
    // Keeps the permission and special bits and drops the file type.
    return st.st_mode & 07777;
}

std::string CopyProgram(const FetchInstance& instance) {
    const std::string program = instance.Bin() + "/K4200fetch";
    // copy_file with default options throws if the target already exists.
    std::filesystem::copy_file(K4200FETCH, program);
    return program;
}

// Three files (compressible text, binary, an executable for the program folder) arrive as they
// are on the server, with their modes, and NewVersion names the version; then the process ends.
void ExpectUpdateArrives(const std::vector<std::string>& args, bool asService) {
    FetchInstance instance;
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 3000; ++i) t += "line " + std::to_string(i % 17) + "\n";
        return t;
    }();
    const std::string binary = Binary(200000);
    instance.Serve("update.ini",
                   "[downfile]\nFile1=notes.txt\nFile2=data.bin\nFile3=K4200\n[overupdate]\nName=K4200\n");
    instance.Serve("notes.txt", text);
    // 0600 on the server must arrive as 0600, while notes.txt, served without a mode, must end up
    // 0644.
    instance.Serve("data.bin", binary, 0600);
    instance.Serve("K4200", "#!/bin/sh\necho new\n", 0755);
    CDownServer::Options options;
    options.folder = instance.Server();
    // This version must later be returned by NewVerSion.
    options.version = "01.00.10";
    options.address = "127.0.0.1";
    CDownServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();

    std::string program = CopyProgram(instance);
    std::unique_ptr<testsupport::SystemdStandIn> manager;
    if (asService) {
        // Installed and started through the service manager stand-in, then run as the manager
        // runs the unit: its ExecStart, with a notify socket.
        setenv("K4200_UNIT_DIR", instance.Root().c_str(), 1);
        manager = std::make_unique<testsupport::SystemdStandIn>(
            std::vector<testsupport::SystemdStandIn::Unit>{}, instance.Root());
        auto install = testsupport::Run(program, {"-i", "1"});
        ASSERT_EQ(install.exitCode, 0) << install.output;
        auto start = testsupport::Run(program, {"-s"});
        ASSERT_EQ(start.exitCode, 0) << start.output;
        EXPECT_EQ(manager->UnitProperty(kUnit, "ActiveState"), "active");
        CServiceControl services;
        ASSERT_EQ(services.OpenManager(), 0) << services.LastError();
        ASSERT_EQ(services.OpenService(kFetchServiceName), 0) << services.LastError();
        // program becomes the binary path recorded in the installed unit, so the run below starts
        // what the service manager would start.
        ASSERT_EQ(services.QueryBinaryPath(&program), 0) << services.LastError();
        EXPECT_NE(ReadFile(instance.Root() + "/" + kUnit).find("Type=notify\n"), std::string::npos);
        unsetenv("K4200_UNIT_DIR");
    }
    int notify = -1;
    const std::string notifyPath = instance.Root() + "/notify";
    if (asService) {
        // The datagram socket is bound before the child starts so no status report is lost; each
        // datagram read is one report.
        notify = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof(address.sun_path), "%s", notifyPath.c_str());
        ASSERT_EQ(bind(notify, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        setenv("NOTIFY_SOCKET", notifyPath.c_str(), 1);
    }
    ChildProcess fetch(program, args);
    // Unset once the child exists, so later runs from this process do not inherit it.
    unsetenv("NOTIFY_SOCKET");
    // Waits up to 30 s.
    auto code = fetch.WaitExit(30000ms);
    ASSERT_TRUE(code.has_value()) << fetch.Output();
    EXPECT_EQ(*code, 0) << fetch.Output();

    EXPECT_EQ(settings::NewVerSion(), "01.00.10");
    EXPECT_EQ(ReadFile(instance.Update() + "/notes.txt"), text);
    EXPECT_EQ(ReadFile(instance.Update() + "/data.bin"), binary);
    EXPECT_EQ(ModeOf(instance.Update() + "/notes.txt"), 0644u);
    EXPECT_EQ(ModeOf(instance.Update() + "/data.bin"), 0600u);
    EXPECT_EQ(ReadFile(instance.Bin() + "/K4200"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(ModeOf(instance.Bin() + "/K4200"), 0755u);
    EXPECT_NE(fetch.Output().find("Shutting down"), std::string::npos) << fetch.Output();

    if (asService) {
        std::string reports;
        char buffer[512];
        // Drains without blocking and puts | after each datagram to keep the reports apart.
        for (ssize_t n; (n = recv(notify, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0;) {
            reports += std::string(buffer, static_cast<std::size_t>(n)) + "|";
        }
        close(notify);
        EXPECT_NE(reports.find("READY=1"), std::string::npos) << reports;
        EXPECT_NE(reports.find("STOPPING=1"), std::string::npos) << reports;
        // READY must come before STOPPING.
        EXPECT_LT(reports.find("READY=1"), reports.find("STOPPING=1")) << reports;
    }
}

TEST(K4200fetch, FetchesAnUpdateAsAConsoleProcess) {
    ExpectUpdateArrives({"-d"}, false);
}

// Installed, started and run as a notify-type service under the service manager stand-in.
TEST(K4200fetch, FetchesAnUpdateAsANotifyService) {
    ExpectUpdateArrives({}, true);
}

TEST(K4200fetch, SigtermDuringAStalledTransferEndsWithin5SecondsLeavingNoPartialFiles) {
    FetchInstance instance;
    ScriptedServer server(instance.Port(), ScriptedServer::Mode::Stall);
    ChildProcess fetch(CopyProgram(instance), {"-d"});
    // Waits up to 20000 for the update.ini request, so the program is inside the transfer when
    // SIGTERM arrives.
    ASSERT_TRUE(server.WaitRequest("update.ini", 20000)) << fetch.Output();
    // Inside the transfer: its private folder exists.
    bool staging = false;
    for (const auto& entry : std::filesystem::directory_iterator(instance.Update())) {
        // rfind at position 0 tests for the staging folder's prefix.
        staging = staging || entry.path().filename().string().rfind(".k4200fetch-", 0) == 0;
    }
    EXPECT_TRUE(staging);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(fetch.Pid(), SIGTERM), 0);
    auto code = fetch.WaitExit(5000ms);
    ASSERT_TRUE(code.has_value()) << "still running 5 s after SIGTERM\n" << fetch.Output();
    // Measured from the moment of the kill call.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
    EXPECT_EQ(*code, 0) << fetch.Output();
    EXPECT_NE(fetch.Output().find("CServiceManager control stop requested"), std::string::npos)
        << fetch.Output();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(instance.Update())) {
        left.push_back(entry.path().filename());
    }
    // Only the lock file may remain; the staging folder and every partial file are gone.
    EXPECT_EQ(left, std::vector<std::string>{".k4200fetch.lock"});
    // No new version is recorded when the update did not finish.
    EXPECT_EQ(settings::NewVerSion(), "");
}

}  // namespace
