#pragma once

#include "chain/chaintarifffollower.h"
#include "link/cagent.h"
#include "monitor/cmonitorview.h"
#include "monitor/cportmonitor.h"
#include "tools/k4200-link/linkcommand.h"

#include <cstdio>
#include <memory>
#include <string>

// The headless host of the port monitor's core: it drives the core with the window's three
// timers (events every 100 ms, the call pool every second, the search for missing boxes every
// 10 s) and prints one line per event, warning and message. Commands on standard input send
// lock commands and queries.
class LinkMonitor : public CMonitorView {
public:
    LinkMonitor(std::FILE* out, const AgentOptions& options);
    ~LinkMonitor() override;
    LinkMonitor(const LinkMonitor&) = delete;
    LinkMonitor& operator=(const LinkMonitor&) = delete;

    // Runs until quit, SIGINT or SIGTERM; the exit code.
    int Run();

    void EventHandled(const PortEvent& event, const std::string& boxName) override;
    void WarningsChanged() override;
    void Message(const std::string& text) override;

private:
    bool ReadInput();
    bool Execute(const LinkCommand& command);
    void Say(const std::string& line);

    std::FILE* out_;
    AgentOptions options_;
    // Declared first: a switch it started may still tell its outcome while the monitor ends.
    std::unique_ptr<CChainTariffFollower> follower_;
    std::unique_ptr<CPortMonitor> monitor_;
    std::string input_;  // standard input not yet cut into lines
    bool inputOpen_ = true;
    std::string lastWarning_;  // the top warning line printed last
};
