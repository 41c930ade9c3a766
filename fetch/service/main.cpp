// K4200fetch: the update download service, run by systemd or, with -d, as a console process.
#include "common/crashreport.h"
#include "common/forcefolder.h"
#include "common/programpath.h"
#include "fetch/service/cfetchoptions.h"
#include "fetch/service/cservicemanager.h"
#include "fetch/util/ctracemod.h"
#include "platform/cservicecontrol.h"

#include <ace/Log_Msg.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr const char* kDisplayName = "Norvane K4200 Down Client";
constexpr const char* kDefaultServerHost = "k4200-update";

std::string OwnExecutable() {
    char path[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

int Report(const char* action, int error, const CServiceControl& services) {
    if (error == 0) {
        std::printf("%s service %s: OK\n", action, kFetchServiceName);
        return 0;
    }
    std::printf("%s service %s: Fail.Error : %d (%s)\n", action, kFetchServiceName, error,
                services.LastError().empty() ? strerror(error) : services.LastError().c_str());
    return 1;
}

int ControlService(const CFetchOptions& options) {
    CServiceControl services;
    int e = services.OpenManager();
    if (options.install) {
        if (e == 0) e = services.Install(kFetchServiceName, kDisplayName, {OwnExecutable()}, true);
        if (e == 0) e = services.SetStartType(CServiceControl::kAutoStart);
        return Report("Install", e, services);
    }
    if (e == 0) e = services.OpenService(kFetchServiceName);
    if (options.remove) {
        if (e == 0) e = services.Remove();
        return Report("Remove", e, services);
    }
    if (options.start) {
        if (e == 0) e = services.Start();
        return Report("Start", e, services);
    }
    if (options.stop) {
        if (e == 0) e = services.Stop();
        return Report("Stop", e, services);
    }
    // The service manager's start types: 2 automatic, 3 on demand, 4 disabled.
    if (e == 0) e = services.SetStartType(options.startType);
    return Report("Set startup of", e, services);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the stop signals are taken by the service body's wait only.
    CServiceManager::BlockStopSignals();
    InstallCrashFilter();
    SetCrashReportWriter(CTraceMod::WriteCrashReport);
    setpriority(PRIO_PROCESS, 0, -5);  // only a privileged service gets it; nothing else depends on it
    const std::string programFolder = ProgramFolder();
    if (chdir(programFolder.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s: %s\n", programFolder.c_str(), strerror(errno));
        return 1;
    }

    CFetchOptions options = CFetchOptions::Parse(argc, argv);
    if (options.usage) return options.exitCode;
    // Install and remove together cancel each other.
    if (options.install && options.remove) options.install = options.remove = false;
    if (options.install || options.remove || options.start || options.stop || options.startType > 0) {
        return ControlService(options);
    }

    // Console mode (-d) and service mode run the same body; as a service it reports to systemd.
    const std::string root = programFolder.substr(0, programFolder.find_last_of('/'));
    CServiceManager::Options service;
    service.agent.programFolder = programFolder;
    service.agent.updateFolder = (root.empty() ? std::string() : root) + "/update";
    service.agent.ownProgram = ProgramBaseName();
    service.agent.defaultHost = kDefaultServerHost;
    ForceFolder(service.agent.updateFolder.c_str());
    service.lockPath = service.agent.updateFolder + "/.k4200fetch.lock";
    CServiceManager manager(service);
    return manager.Svc() == 0 ? 0 : 1;
}
