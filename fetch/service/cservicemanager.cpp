/*
 * Runs the service body. An exclusive flock on the lock file makes a second instance fail at once.
 * The body then opens the log, builds the module manager around the agent, starts every module,
 * and waits in poll on three descriptors. A stop event, a stop signal or a local address change
 * ends the wait. Stop signals arrive through a signalfd, and the agent is given a callback that
 * calls RequestStop to write the eventfd. The body then stops the modules, and closing the lock
 * file releases the lock.
 */
#include "fetch/service/cservicemanager.h"

#include "fetch/module/cmodulemanager.h"
#include "fetch/module/moduleids.h"
#include "fetch/service/caddresswatch.h"
#include "fetch/util/cfetchlog.h"
#include "fetch/util/cscopetrace.h"
#include "fetch/util/fetchoutput.h"
#include "platform/cservicecontrol.h"

#include <ace/Log_Msg.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Both the blocked mask and the signalfd use this set, so they always agree.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

CServiceManager::CServiceManager(const Options& options)
    : options_(options), stopEvent_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CServiceManager::~CServiceManager() {
    if (stopEvent_ >= 0) close(stopEvent_);
}

void CServiceManager::BlockStopSignals() {
    sigset_t set = StopSignals();
    // Threads inherit the mask of the thread that creates them, so this must run before any thread
    // starts.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CServiceManager::RequestStop() {
    const std::uint64_t one = 1;
    // Adds 1 to the counter. Nothing reads it, so once set the descriptor stays readable.
    if (write(stopEvent_, &one, sizeof(one)) < 0) {
        // A full counter means a stop is already pending.
    }
}

int CServiceManager::Svc() {
    // 1. One instance per installation.
    int lock = open(options_.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB fails at once while another process holds the lock. The lock lasts until the close
    // at the end.
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ACE_DEBUG((LM_ERROR, ACE_TEXT("An instance already running!\n")));
        if (lock >= 0) close(lock);
        return -1;
    }
    int result = 0;
    {
        CScopeTrace scope("CServiceManager::svc", 255);
        // 3. The log, and the trace on at level 0 until the agent reads the switches.
        auto log = std::make_unique<CFetchLog>(options_.logFolder);
        SetTraceSwitches(1, 0);
        sigset_t signals = StopSignals();
        // This only works because the signals are blocked. If it fails, signalFd is -1, and poll
        // ignores negative descriptors.
        int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        CAddressWatch addresses;
        if (addresses.Descriptor() < 0) FetchTrace("NotifyAddrChange error...%d\n", addresses.Error());

        // 4., 5. The modules.
        CDownAgent::Options agentOptions = options_.agent;
        // Init calls this factory. The agent's callback sets the stop event from whichever thread
        // calls it.
        CModuleManager manager(
            [this, agentOptions] { return new CDownAgent(agentOptions, [this] { RequestStop(); }); },
            options_.traceFolder);
        if (!manager.Init()) {
            FETCH_ASSERT(false);
            FetchTrace("Process initialize fail!");
            result = -1;
        } else if (!manager.StartAll()) {
            FetchTrace("Startup process fail!");
            // Stops the modules that did start. The manager's destructor then calls StopAll on an
            // empty list.
            manager.StopAll();
            result = -1;
        } else {
            ReportServiceStatus(ServiceState::Running);
            // 6., 7. Running until told otherwise.
            SendLog("master进程启动", 3, moduleids::kLog, moduleids::kLog);
            for (bool running = true; running;) {
                pollfd waits[3] = {
                    {stopEvent_, POLLIN, 0}, {signalFd, POLLIN, 0}, {addresses.Descriptor(), POLLIN, 0}};
                // A timeout of -1 waits indefinitely. EINTR retries; any other error leaves the
                // loop for the orderly end.
                if (poll(waits, 3, -1) < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                // Each read consumes one pending signal; any of the three signals ends the run.
                if (waits[1].revents & POLLIN) {
                    signalfd_siginfo info{};
                    if (read(signalFd, &info, sizeof(info)) > 0) {
                        ReportServiceStatus(ServiceState::StopPending);
                        ACE_DEBUG((LM_INFO, ACE_TEXT("CServiceManager control stop requested\n")));
                        running = false;
                    }
                }
                if (waits[0].revents & POLLIN) running = false;
                // POLLIN alone is not enough: only an added or removed address ends the run.
                if ((waits[2].revents & POLLIN) && addresses.Changed()) {
                    FetchLog("A local address changed; the service ends");
                    running = false;
                }
            }
            ReportServiceStatus(ServiceState::StopPending);
            // 8. An orderly end.
            SendLog("master进程退出", 3, moduleids::kLog, moduleids::kLog);
            SetTraceSwitches(1, 0);
            // False when a module could not be unregistered from the router.
            if (!manager.StopAll()) {
                FetchTrace("Shutdown process fail!");
                result = -1;
            }
        }
        if (signalFd >= 0) close(signalFd);
        log.reset();
    }
    // 9.
    ACE_DEBUG((LM_INFO, ACE_TEXT("Shutting down\n")));
    // Reported on every path after the lock was taken, failures included.
    ReportServiceStatus(ServiceState::Stopped);
    // Closing the descriptor releases the flock.
    close(lock);
    return result;
}
