#pragma once

#include "fetch/client/cdownagent.h"

#include <string>

// The service body: a single instance, the log and the modules, running until the agent is done,
// a stop is asked for (SIGTERM, SIGINT, SIGHUP; the service manager's stop) or a local address
// changes.
class CServiceManager {
public:
    struct Options {
        CDownAgent::Options agent;
        std::string lockPath;     // the single-instance lock file
        std::string logFolder;    // empty: the program folder's log/
        std::string traceFolder;  // empty: the program folder's trace/
    };

    explicit CServiceManager(const Options& options);
    ~CServiceManager();
    CServiceManager(const CServiceManager&) = delete;
    CServiceManager& operator=(const CServiceManager&) = delete;

    // Runs the body; 0 after an orderly end, -1 when it could not run. The caller blocks SIGTERM,
    // SIGINT and SIGHUP in every thread before calling it (BlockStopSignals).
    int Svc();
    // Sets the stop event (any thread; async-signal-safe).
    void RequestStop();

    static void BlockStopSignals();

    static constexpr const char* kInstanceName = "Norvane_K4200_Down Client";

private:
    Options options_;
    int stopEvent_ = -1;
};
