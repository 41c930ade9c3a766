#pragma once

#include "common/money.h"
#include "frames/callticket.h"
#include "monitor/cmonitorview.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAgent;
class CDatabase;
class CEiaTable;
class CEventQueue;
struct AgentOptions;
struct PortEvent;
struct database_param;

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
    // clock: tests pass their own, so a 70-second silence takes no 70 seconds. Nothing is read
    // and no box is linked before the owner calls InitData.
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
    void LookForMissingBoxes();  // tmEIAConnect, 10 s: boxes not online, and new ones

    // Lock commands. False when nothing was sent; when the box could not be reached (not
    // configured, not online, no agent) a warning names it, so no booth is thought locked that
    // is not.
    bool LockPort(const std::string& eiaName, int port, bool lock);
    bool LockEia(const std::string& eiaName, bool lock);
    bool LockAllEia(bool lock);
    bool IsOnline(const std::string& eiaName) const;
    // The agent's count of this computer's addresses while none is chosen for the link; 0 when
    // one is chosen or there is no agent.
    std::size_t UnchosenLinkAddresses() const;

    // The guard applies from the next tick on; switched off, no booth is guarded.
    void SetPrepaidGuard(const PrepaidGuard& guard);
    const PrepaidGuard& Guard() const { return guard_; }
    // The guard's view of a booth; a default PrepaidCall for a booth it does not follow.
    PrepaidCall PrepaidOf(int phoneId) const;

    // Warnings, newest first; a text replaces an older line holding it.
    void Warning(const std::string& text, bool insert = true);
    void ClearWarnings();
    const std::deque<std::string>& Warnings() const { return warnings_; }

    // The setup windows tell what changed.
    int BoxCount() const;
    void BoxAdded(const std::string& eiaName, bool connect);
    void BoxRemoved(const std::string& eiaName, int portCount);
    void PhoneAdded(const std::string& eiaName, int port, int phoneId);
    void PhoneRemoved(int phoneId);

    // What the screen shows.
    const std::vector<PhoneRow>& Phones() const { return phones_; }
    // Calls in progress, and ended calls still waiting to be stored.
    const std::vector<CallTicket>& Pool() const { return pool_; }
    const PortState* StateOf(int phoneId) const;
    int PhoneAt(const std::string& eiaName, int port) const;  // -1: no phone there
    CAgent* Agent() { return agent_.get(); }
    const CAgent* Agent() const { return agent_.get(); }
    CEiaTable& EiaTable() { return *eiaTable_; }
    // The queue the agent feeds; tests and tools push events into it as the agent would.
    CEventQueue& EventQueue() { return *queue_; }

private:
    static constexpr int kBoxes = 16;      // entries of the box table
    static constexpr int kPorts = 64;      // ports of a box the tables hold
    static constexpr int kMaxPhones = 64;  // booth tiles
    using TimePoint = std::chrono::steady_clock::time_point;

    // A cut-off ticket the agent could only journal: it reaches tbl_ticket when the journal is
    // replayed, and what the bills of its port said meanwhile is done to it then.
    struct HeldCutOff {
        enum class Then { Nothing, Delete, MakeNormal };
        CallTicket ticket;
        Then then = Then::Nothing;
    };
    // A query due a little after a box linked.
    struct PendingQuery {
        TimePoint due;
        std::int16_t connNo;
        bool domainName;  // else the port status query
    };
    // The key of a cut-off row of tbl_ticket.
    struct CutOffRow {
        std::string eiaName;
        int port = 0;
        std::string csn;
        std::string startTime;
        std::string called;
        long long timeSpan = 0;
    };
    enum class RowChange { Changed, NotOne, Failed };
    // What became of a later ticket of a call whose cut-off parts were paid.
    enum class PartlyPaid { NothingPaid, Reduced, NotInTable, NotOne, Failed };

    TimePoint Now() const;

    // Loading (cportmonitor.cpp).
    bool InitTreeAndPorts();
    void ResetTables();
    void InsertPhone(const PhoneRow& row);
    void AskEveryBoxForPortStatus();

    // Events (cportmonitor_events.cpp).
    void HandleEvent(PortEvent& event);
    void OnFind_GUI(const PortEvent& event);
    void OnConnect_GUI(const PortEvent& event);
    void OnBreak_GUI(const PortEvent& event);
    void OnStartCallFrame_GUI(CallTicket& ticket, int box);
    void OnMiddleFrame_GUI(CallTicket& ticket, int box);
    void OnEndCallFrame_GUI(CallTicket& ticket, int box);
    void OnEiaState_GUI(const std::string& eiaName, int state);
    void OnLockAnswer_GUI(const PortEvent& event);
    void OnPortStatus_GUI(const PortEvent& event);
    void OnLockResult_GUI(const PortEvent& event);
    void OnMiddleFrameTimeout_GUI(int phoneId);
    void RunPendingQueries();
    void SetPortState(int phoneId, const PortState& state);
    int PhoneOfPort(int box, int port) const;

    // The call pool (cportmonitor_pool.cpp).
    void AddActiveCall2Pool(const CallTicket& ticket);
    void AddActiveCall2GUI(const CallTicket& ticket);
    void DeleteActiveCallFromPool(const CallTicket& ended);
    void TransferActiveCall2BreakCall(int phoneId);
    void ProcessTicketOnBreak(const std::string& eiaName);
    bool KeepPooledCall(std::size_t index);
    void RetryUnkeptCalls();
    void WatchMiddleFrames();
    void RateRunningCalls();
    void DisplayTicket(const CallTicket& ticket);
    void ErasePooled(std::size_t index);
    int PhoneOfTicket(const CallTicket& ticket) const;

    // The prepaid guard (cportmonitor_prepaid.cpp).
    struct GuardedCall {
        std::uint32_t csn = 0;
        std::string startTime;
        Money deposit;  // the open deposit as last read
        PrepaidCall shown;
    };
    void GuardPrepaid(const CallTicket& call, int phoneId);
    void ForgetEndedGuardedCalls();
    std::optional<Money> OpenDeposit(int phoneId);
    std::optional<Money> UnpaidOfPort(const std::string& eiaName, int port);
    double FeeAfter(const CallTicket& call, std::uint32_t seconds) const;
    long long SecondsLeft(const CallTicket& call, Money balance) const;
    void LockForDeposit(const CallTicket& call, int phoneId, GuardedCall& guarded);
    void LiftPrepaidLock(int phoneId);
    void ShowPrepaid(int phoneId, const PrepaidCall& call);

    // Cut-off tickets (cportmonitor_cutoff.cpp).
    static CutOffRow RowOf(const CallTicket& ticket);
    std::string CutOffKey(const CutOffRow& row);
    int CheckBreakCallTicket(const CallTicket& ticket);
    RowChange ChangeCutOffRow(const CutOffRow& row, bool remove);
    int CheckHeldCutOffs(const CallTicket& ticket);
    void ReconcileHeldCutOffs();
    void ForgetHeldCutOff(const CutOffRow& row);
    std::optional<Money> PaidCutOffParts(const CallTicket& ticket);
    PartlyPaid ChargeOnlyUnpaid(CallTicket& ticket);
    void ChargeOnlyUnpaidOnce(CallTicket& ticket);
    void RetryPartlyPaid();

    CMonitorView& view_;
    Clock clock_;
    std::unique_ptr<database_param> dbParam_;
    std::unique_ptr<AgentOptions> agentOptions_;
    std::string journalPath_;  // the agent's ticket journal, read to follow held cut-off tickets
    std::unique_ptr<CEiaTable> eiaTable_;
    std::unique_ptr<CEventQueue> queue_;
    std::unique_ptr<CAgent> agent_;
    std::unique_ptr<CDatabase> db_;  // the monitor's own connection; no ticket journal

    int phoneMap_[kBoxes][kPorts];         // phone id by box index and port, -1 none
    TimePoint lastFrame_[kBoxes][kPorts];  // last start or interim bill; TimePoint() none
    int tick_ = 0;
    std::vector<PhoneRow> phones_;   // sorted by phone id, at most kMaxPhones
    std::vector<PortState> states_;  // states_[i] belongs to phones_[i]
    // Calls in progress, and calls that ended but could not be stored yet: unkept_[i] tells
    // which pool_[i] is. An unkept call no longer runs; it is offered again every tick.
    std::vector<CallTicket> pool_;
    std::vector<bool> unkept_;
    std::vector<HeldCutOff> held_;
    // Later tickets of partly paid calls whose paid part is still to be taken off: journaled, or
    // the database failed.
    std::vector<CallTicket> partlyPaid_;
    std::vector<PendingQuery> pending_;
    std::deque<std::string> warnings_;
    PrepaidGuard guard_;
    std::map<int, GuardedCall> guarded_;  // by phone id: calls the guard follows, and its locks
    // Booths the cashier unlocked after the guard locked them, with the deposit they had then:
    // they call on credit until the deposit changes.
    std::map<int, Money> lifted_;
};
