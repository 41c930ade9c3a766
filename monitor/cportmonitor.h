#pragma once

#include "callticket.h"
#include "cmonitorview.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAgent;
class CDatabase;
class CEiaTable;
class CEventQueue;
struct AgentOptions;
struct PortEvent;
struct database_param;

// One configured booth phone (a row of tbl_phone).
struct PhoneRow {
    int phone_id = 0;
    std::string eia_name;
    int port_no = 0;
    std::string phone_num;
};

// The port monitor without widgets: the box table and event queue it shares with the agent, the
// phone map, the pool of calls in progress, the cut-off tickets and their reconcile, the lock
// commands and the warning list. The window (TFrmPortMgr) and k4200-link drive it with the same
// three timers: DrainEvents every 100 ms, Tick every second, LookForMissingBoxes every 10 s.
// All of it runs on the driving (GUI) thread; the agent's listener thread reaches it only
// through the box table and the event queue.
class CPortMonitor {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The database values of the monitor's own connection; the agent is made with its options.
    // clock: tests pass their own, so a 70-second silence takes no 70 seconds.
    CPortMonitor(CMonitorView& view, const database_param& db, const AgentOptions& agentOptions,
                 Clock clock = Clock());
    ~CPortMonitor();
    CPortMonitor(const CPortMonitor&) = delete;
    CPortMonitor& operator=(const CPortMonitor&) = delete;

    // Full reload: boxes and phones from the database, a new agent, every box looked for.
    // Returns false when the database could not be read (a message went to the view).
    bool InitData();

    // The three timers.
    void DrainEvents();          // tmMsg, 100 ms
    void Tick();                 // tmCall, 1 s
    void LookForMissingBoxes();  // tmEIAConnect, 10 s

    // Lock commands. False when nothing could be sent; a warning names the box then.
    bool LockPort(const std::string& eiaName, int port, bool lock);
    bool LockEia(const std::string& eiaName, bool lock);
    bool LockAllEia(bool lock);
    bool IsOnline(const std::string& eiaName) const;

    // Warnings, newest first; a text replaces an older line holding it.
    void Warning(const std::string& text, bool insert = true);
    void ClearWarnings();
    const std::deque<std::string>& Warnings() const { return warnings_; }

    // The setup windows tell what changed.
    void BoxAdded(const std::string& eiaName, bool connect);
    void BoxRemoved(const std::string& eiaName, int portCount);
    void PhoneAdded(const std::string& eiaName, int port, int phoneId);
    void PhoneRemoved(int phoneId);

    // What the screen shows.
    const std::vector<PhoneRow>& Phones() const { return phones_; }
    const std::vector<CallTicket>& Pool() const { return pool_; }
    const PortState* StateOf(int phoneId) const;
    int PhoneAt(const std::string& eiaName, int port) const;  // -1: no phone there
    CAgent* Agent() { return agent_.get(); }
    CEiaTable& EiaTable() { return *eiaTable_; }

private:
    // Implementation detail left to the core's author.
    CMonitorView& view_;
    Clock clock_;
    std::unique_ptr<CEiaTable> eiaTable_;
    std::unique_ptr<CEventQueue> queue_;
    std::unique_ptr<CAgent> agent_;
    std::unique_ptr<CDatabase> db_;
    std::vector<PhoneRow> phones_;
    std::vector<CallTicket> pool_;
    std::deque<std::string> warnings_;
};
