#pragma once

#include "cagent.h"
#include "cdatabase.h"
#include "ceiatable.h"
#include "ceventqueue.h"
#include "linkcommand.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The headless host of the agent: it owns the box table (from tbl_eia_info) and the event
// queue, creates the agent, drains the queue every 100 ms and handles the events the way the
// port monitor does (found boxes are invited, connected ones asked for their domain name and
// port status, broken or faulty ones looked for again), printing one line per event. Commands on
// standard input send lock commands.
class LinkMonitor {
public:
    LinkMonitor(std::FILE* out, const AgentOptions& options);
    ~LinkMonitor();
    LinkMonitor(const LinkMonitor&) = delete;
    LinkMonitor& operator=(const LinkMonitor&) = delete;

    // Runs until quit, SIGINT or SIGTERM; the exit code.
    int Run();

private:
    bool LoadBoxes();
    void Drain();
    void Handle(PortEvent& event);
    void OnFind_GUI(const PortEvent& event);
    void OnConnect_GUI(const PortEvent& event);
    void OnBreak_GUI(const PortEvent& event);
    void OnEiaState_GUI(const PortEvent& event);
    void LookForMissingBoxes();
    bool ReadInput();
    bool Execute(const LinkCommand& command);
    bool LockPort(const std::string& box, int port, bool lock);
    bool LockEia(const std::string& box, bool lock);
    void Say(const std::string& line);

    std::FILE* out_;
    AgentOptions options_;
    CEiaTable eiaTable_;
    CEventQueue queue_;
    CDatabase db_;  // the monitor's own connection: box list and phone ports; no ticket journal
    std::unique_ptr<CAgent> agent_;
    std::string input_;  // standard input not yet cut into lines
    bool inputOpen_ = true;
    std::chrono::steady_clock::time_point nextLook_;

    // The queries that follow a connect, due 100 ms and 600 ms after it. They wait here rather
    // than in the handler, so that sixteen boxes linking at once are not handled one after the
    // other with the queue standing still.
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::int16_t connNo;
        bool domainName;  // else the port status query
    };
    std::vector<Pending> pending_;
    void RunPending();
};
