#pragma once

#include "frames/commframe.h"
#include "link/cagent.h"
#include "link/ceiatable.h"
#include "monitor/cportmonitor.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace monitortest {

using namespace std::chrono_literals;

// What the core showed, as a window would see it.
class RecordingView : public CMonitorView {
public:
    void PhonesChanged() override { ++phonesChanged; }
    void PortStateChanged(int phoneId, const PortState& state) override { states[phoneId] = state; }
    void ActiveCall(int phoneId, const CallTicket& ticket) override { active[phoneId].push_back(ticket); }
    void TicketEnded(int phoneId, const CallTicket& ticket) override { ended[phoneId].push_back(ticket); }
    void UnpaidChanged(int phoneId) override { ++unpaidChanged[phoneId]; }
    void WarningsChanged() override { ++warningsChanged; }
    void PrepaidChanged(int phoneId, const PrepaidCall& call) override { prepaid[phoneId] = call; }
    void EventHandled(const PortEvent& event, const std::string& boxName) override;
    void Message(const std::string& text) override { messages.push_back(text); }

    int phonesChanged = 0;
    int warningsChanged = 0;
    std::map<int, PortState> states;
    std::map<int, std::vector<CallTicket>> active;
    std::map<int, std::vector<CallTicket>> ended;
    std::map<int, int> unpaidChanged;
    std::map<int, PrepaidCall> prepaid;
    std::vector<std::string> handled;  // "<kind> <box>"
    std::vector<std::string> messages;
};

// The shop the tests run: the tariff of the rating's worked example (prefix 010 rated by a
// formula, anything else by the default rate of 30 fen a minute).
void SeedTariff(storetest::TestDatabase& db);

// A port monitor on a database of its own, with its settings store in a temporary folder, an
// agent whose link library is missing unless given, and a clock the test moves.
class MonitorRig {
public:
    struct Options {
        std::string libraryPath;  // empty: no link library (events come from the test)
        bool realClock = false;   // the steady clock instead of the test's
    };
    MonitorRig(storetest::TestDatabase& db, const Options& options);
    explicit MonitorRig(storetest::TestDatabase& db) : MonitorRig(db, Options()) {}
    ~MonitorRig();

    CPortMonitor& Monitor() { return *monitor_; }
    RecordingView& View() { return view_; }
    const AgentOptions& AgentOpts() const { return options_; }
    std::string Folder(const std::string& name) const { return dir_ / name; }

    void Advance(std::chrono::seconds seconds) { now_ += seconds; }
    // n ticks of tmCall, the clock moving a second with each.
    void Ticks(int n);
    // The box found and linked on that connection, as the agent reports it.
    void LinkBox(const std::string& name, std::int16_t connNo, bool middleFrames);
    // A bill as the link delivers it to the agent, and the events it gave handled.
    void Bill(std::int16_t connNo, const CommFrameBill& bill);
    // Drives the core with its three timers, as the window does, until the condition holds.
    bool Pump(const std::function<bool()>& until, std::chrono::milliseconds timeout = 20s);

private:
    testsupport::TempDir dir_;
    RecordingView view_;
    AgentOptions options_;
    std::chrono::steady_clock::time_point now_;
    std::unique_ptr<CPortMonitor> monitor_;
};

// A bill frame body: flag BILL_FLAG_END or BILL_FLAG_MIDDLE; span 0 is the call's start.
CommFrameBill MakeBill(std::uint32_t csn, std::uint8_t port, std::uint8_t flag, const std::string& called,
                       const std::string& start, std::uint32_t span);

// Online with its box number known and its port states reported.
inline bool Linked(MonitorRig& rig, const std::string& box) {
    CPortMonitor& monitor = rig.Monitor();
    const int index = monitor.EiaTable().GetIndexByName(box);
    return monitor.IsOnline(box) && monitor.EiaTable().Entry(index).eia_no >= 0;
}

// A database service start that is never needed: the test server runs.
inline int NoServiceStart(std::string*) {
    return 0;
}

}  // namespace monitortest
