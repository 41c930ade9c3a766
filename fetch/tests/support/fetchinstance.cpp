/*
 * Sets up and drives a test installation of the update service. The constructor creates the bin,
 * update and srv folders, points the settings store at a registry inside the temporary folder
 * through the K4200_REGISTRY variable, and writes the download server's port, its address and the
 * installed version. Serve fills the server folder, RunInProcess runs the service on a thread with
 * short periods, and Snapshot reads back what the run left on disk. The variable is process-wide
 * and the destructor removes it, so one instance at a time is what these helpers expect.
 */
#include "fetch/tests/support/fetchinstance.h"

#include "common/settings.h"
#include "fetch/service/cservicemanager.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

FetchInstance::FetchInstance(std::uint16_t port) : port_(port) {
    std::filesystem::create_directories(Bin());
    std::filesystem::create_directories(Update());
    std::filesystem::create_directories(Server());
    // The final argument 1 replaces any value an earlier instance left, so the settings calls
    // below go to this instance's registry.
    setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
    settings::SetDownPort(port_);
    settings::SetDownSvrAddress("127.0.0.1");
    settings::SetFetchVersion("01.00.00");
}

FetchInstance::~FetchInstance() {
    unsetenv("K4200_REGISTRY");
}

void FetchInstance::Serve(const std::string& name, const std::string& content, unsigned mode) {
    const std::string path = Server() + "/" + name;
    testsupport::WriteFile(path, content);
    // The mode is set after writing, so the file ends up with exactly the given mode, whatever
    // mode the writer created it with.
    chmod(path.c_str(), mode);
}

std::string FetchInstance::NewVersion() const {
    return settings::NewVerSion();
}

bool FetchInstance::RunInProcess(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    CServiceManager::Options options;
    options.agent.programFolder = Bin();
    options.agent.updateFolder = Update();
    options.agent.ownProgram = "K4200fetch";
    options.agent.defaultHost = "localhost";
    // 100 ms ticks keep each run to seconds; the version-query tests count on this when they wait
    // for seven queries.
    options.agent.queryPeriod = std::chrono::milliseconds(100);
    options.agent.transferPeriod = std::chrono::milliseconds(100);
    options.agent.answerTimeout = std::chrono::milliseconds(3000);
    options.agent.connectTimeout = std::chrono::milliseconds(2000);
    // The lock lives in the update folder, which is why Snapshot skips it.
    options.lockPath = Update() + "/.k4200fetch.lock";
    options.logFolder = Bin() + "/log";
    options.traceFolder = Bin() + "/trace";
    CServiceManager manager(options);
    std::atomic<bool> ended{false};
    // Svc blocks until the service ends by itself or RequestStop is called; ended records that it
    // returned.
    std::thread body([&] {
        manager.Svc();
        ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Checked every 20 ms; done runs on this thread, not on the service's thread.
    while (!ended && !done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Read before RequestStop, so a stop asked for here never counts as ending by itself.
    const bool byItself = ended;
    manager.RequestStop();
    body.join();
    return byItself;
}

std::map<std::string, std::string> FetchInstance::Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root())) {
        const std::string relative = std::filesystem::relative(entry.path(), Root());
        // Paths are relative to the root, so prefix tests such as bin/log match the registry, the
        // log and trace folders and the lock, all of which change on every run and would make two
        // snapshots differ.
        if (relative.rfind("registry", 0) == 0 || relative.rfind("bin/log", 0) == 0 ||
            relative.rfind("bin/trace", 0) == 0 || relative == "update/.k4200fetch.lock") {
            continue;
        }
        // Folders get a marker value, so an added empty folder also changes the snapshot.
        files[relative] = entry.is_regular_file() ? testsupport::ReadFile(entry.path()) : "<folder>";
    }
    return files;
}
