#pragma once

#include "common/cqx_debug.h"
#include "frames/callticket.h"
#include "frames/commframe.h"
#include "frames/framereceive.h"
#include "link/agentsettings.h"
#include "tariff/crate.h"
#include "tariff/tariffreload.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class CCallTariffs;
class CConnCntl;
class CDatabase;
class CEiaTable;
class CEventQueue;
class CRate;
class CSendScheduler;
class CTicketStage;
class TtrdListen;
struct database_param;

// What the program's start takes from the settings store and the program folder, made
// replaceable for tests and tools. Every default is the program's own.
struct AgentOptions {
    // Reads the settings the agent runs on; called once by each agent made. Empty: the defaults
    // of AgentSettings (no database named, every address, the default fee).
    std::function<AgentSettings()> settings;
    std::string libraryPath;   // empty: libportwire.so in the program folder
    std::string journalPath;   // empty: "tickets.journal" in the program folder
    std::string tariffFolder;  // empty: "<program folder>/data/"
    // Held tickets are offered to the database again this often while the journal holds any.
    std::chrono::milliseconds journalRetry{5000};
    // Pause before each single-port command of a whole-box request.
    std::chrono::milliseconds batchPause{100};
    // Pause between the two port status queries that follow a domain-name answer.
    std::chrono::milliseconds statusRepeatPause{300};
    // Seconds a statement of the agent's connection may wait on the server: the answers of the
    // bills in the store stage wait with it, so a stalled server must fail the statement (the
    // tickets go to the journal) long before the boxes give the link up.
    std::uint32_t dbTimeout = 5;
    // Ended calls stored in one transaction at most, and waiting for the store stage at most
    // (a bill beyond that is not answered yet; its box sends it again).
    std::size_t storeGroup = 100;
    std::size_t storeQueue = 10000;
    // Tests: a pause on the listener thread between taking the link and entering its loop.
    std::chrono::milliseconds listenerEntryDelay{0};
};

// Sits between the box links and the rest of the program: receives every frame from the link
// library on the listener thread, answers bills, turns them into rated call tickets, stores
// ended calls, and hands every event the screen must show to the port monitor through the event
// queue; in the other direction it sends the port monitor's queries and lock commands.
//
// Threads: the link callbacks run on the listener thread; the send operations, ProcessTicket
// and RateTicket are also called from the GUI thread. Sends are serialised by the connection
// control; the database object and the box table guard themselves; rating works on the
// caller's stack. m_csAgent makes the listener thread handle one frame or find at a time.
// Frames that must wait (the repeated status query, the ports of a whole-box lock) go out from
// the sender's own thread, so no caller ever sleeps.
//
// The only ticket journal of the program belongs to the agent's connection: a bill is answered
// once its ticket is stored or journaled, never before, so a ticket that could be kept nowhere
// is sent again by the box. That connection belongs to the store stage: the listener thread
// hands ended calls to it and goes on with the other boxes, and the stage answers each bill
// once its group is committed or journaled. Everything else the listener thread does for the
// boxes (answers, events for the screen) goes out in its turn behind the ended calls before it,
// so the port monitor sees the events in the order the frames came.
class CAgent : public CQXChecked<CAgent> {
public:
    // The box table and the event queue belong to the port monitor and outlive the agent.
    CAgent(CEiaTable& eiaTable, CEventQueue& queue, const AgentOptions& options = AgentOptions());
    ~CAgent();
    CAgent(const CAgent&) = delete;
    CAgent& operator=(const CAgent&) = delete;

    // Callbacks from the connection control, on the listener thread.
    void OnFind(const char* name, std::uint16_t connNo, std::uint8_t middleFrame);
    void OnConnect(std::uint16_t connNo);
    void OnBreak(const char* name);
    void OnReset();
    // length is what the link delivered; a frame whose size claims more is dropped.
    void OnRecvFrame(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length);

    // Sends, from either thread.
    void SendDomainNameQuery(std::int16_t connNo);
    void OnQuery_Port_Status(std::int16_t connNo);
    int SendPortLock(std::int16_t connNo, std::uint16_t eiaNo, std::uint8_t port, bool lock);
    // One single-port command per used entry, each after the batch pause; returns at once with
    // how many were scheduled.
    int SendPortLockBatch(std::int16_t connNo, const PortLockBatch& batch, bool lock);
    void InviteConnect(std::int16_t connNo);
    void FindReq(const char* name);

    // Rates and stores a ticket of a call the port monitor closed itself; the result of
    // StoreTicket (kDbHeld when it waits in the journal), or 1 for a call of no duration, which
    // is not stored. A cut-off ticket (valid_flag 5 or more) is stored with 5 or more.
    int ProcessTicket(const char* eiaName, CallTicket& ticket);
    // Rates a ticket into out without storing it (running fees), with the tables its call was
    // first rated with; 1 rated by the tariff, 0 by default.
    int RateTicket(const CallTicket& in, CallTicket& out) const;
    // Prices a call not yet made (a quote at the counter) with the tables in use; detail tells how
    // the price was found.
    int QuoteCall(const CallTicket& call, CallTicket& rated, CRate::RatingDetail* detail) const;
    // The ticket clock: this computer's (true) or the boxes' own.
    void SetPcClock(bool usePcClock) { m_bUsePcClock = usePcClock; }

    // Exports the shop's tariff tables anew and switches rating to them, on a thread of its own;
    // returns at once. Calls in progress keep the prices they started with, calls that start
    // afterwards get the new ones. done is called on that thread with the outcome; while a switch
    // is under way a second request is refused through its done.
    void ReloadTariffs(TariffReloadDone done);

    bool UsesPcClock() const { return m_bUsePcClock; }
    const std::string& LocalIp() const { return m_szSocketIP; }
    // How many addresses this computer has when none is chosen for the link and it has not
    // exactly one (the link then binds to every address); 0 once one is chosen. Choosing is the
    // owner's work in the configuration tool, so the program that shows the booths decides whom
    // to send there.
    std::size_t UnchosenLinkAddresses() const { return m_nUnchosenAddresses; }
    bool LinkReady() const;
    // The link loop's passes and longest busy stretch (microseconds) since the last call.
    bool LoopStats(std::uint64_t& passes, std::int64_t& longestBusyUs);
    // Stores what the ticket journal holds; the number of tickets still held, -1 on error.
    long ReplayTicketJournal();
    // Waits until every ended call handed to the store stage so far has its result, and what
    // came after it has gone out.
    void SettleStore();

private:
    void OnRecvBill(std::uint16_t connNo, const ReceivedFrame& frame);
    void OnRecvPortCmd(std::uint16_t connNo, const ReceivedFrame& frame);
    void OnDomainName(std::uint16_t connNo, const ReceivedFrame& frame);
    CallTicket SetEia_Name(const CommFrameBill& bill) const;
    // A bill other than an ended call's, in its turn: shown and answered unless it repeats the
    // box's last one (then only answered).
    void AnswerBill(std::uint16_t connNo, int index, const std::string& eiaName, std::uint32_t csn,
                    const FrameBytes& answer, const std::optional<CallTicket>& ticket);
    // An ended call's bill once its ticket has the store's result.
    // index is the box's in the box table when the bill came (-1 for none).
    void AnswerEndedCall(std::uint16_t connNo, int index, const std::string& eiaName, std::uint32_t csn,
                         const FrameBytes& answer, const CallTicket& ticket, const CallTicket& rated,
                         int stored);
    // Runs step behind the ended calls handed to the store stage before it.
    void InTurn(std::function<void()> step);
    void SendFrame(std::int16_t connNo, FrameBytes frame);
    void JournalLoop();
    // Rates a ticket by the tables its call started with (cagent_tariffs.cpp).
    int RateCall(const std::string& eiaName, const CallTicket& in, CallTicket& out) const;
    void ReleaseCall(const std::string& eiaName, const CallTicket& ticket);
    void JoinReload();

    CEiaTable& m_EiaTable;
    CEventQueue& m_Queue;
    const AgentOptions m_Options;
    std::unique_ptr<CConnCntl> m_pConnCntl;
    std::unique_ptr<TtrdListen> m_pListen;
    std::unique_ptr<CSendScheduler> m_pSender;
    std::string m_szSocketIP;
    std::size_t m_nUnchosenAddresses = 0;
    std::unique_ptr<CRate> m_pRate;
    std::unique_ptr<CCallTariffs> m_pCallTariffs;  // the tables of each call in progress
    std::unique_ptr<CDatabase> m_pdb;
    std::unique_ptr<CTicketStage> m_pStage;  // stores on m_pdb
    std::atomic<bool> m_bUsePcClock{false};  // written by SetPcClock on the GUI thread
    std::unique_ptr<database_param> m_pDbParam;
    std::uint32_t m_nFeePercent = 100;
    std::mutex m_csAgent;  // one frame or find at a time on the listener thread
    // The box the link last found on each connection, with its middle-frame flag; guarded by
    // m_csAgent. A connection keeps its box until the link finds another one on it.
    std::map<std::uint16_t, std::pair<std::string, std::uint8_t>> m_FoundOnConn;

    // The journal thread offers held tickets to the database until the agent ends.
    std::mutex journalLock_;
    std::condition_variable journalWake_;
    bool stopping_ = false;  // guarded by journalLock_
    std::thread journalThread_;

    // The tariff switch under way, if any.
    std::mutex reloadLock_;
    bool reloading_ = false;  // guarded by reloadLock_
    std::thread reloadThread_;
};
