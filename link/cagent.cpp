// The agent's life, its settings and the operations the port monitor calls.
#include "link/cagent.h"

#include "common/crashreport.h"
#include "common/programpath.h"
#include "common/startuphelpers.h"
#include "common/trace.h"
#include "frames/framebuild.h"
#include "frames/frameconvert.h"
#include "link/ccalltariffs.h"
#include "link/cconncntl.h"
#include "link/ceiatable.h"
#include "link/ceventqueue.h"
#include "link/csendscheduler.h"
#include "link/cticketstage.h"
#include "link/ttrdlisten.h"
#include "store/cdatabase.h"
#include "store/database_param.h"
#include "tariff/crate.h"

#include <cstdlib>
#include <cstring>

CAgent::CAgent(CEiaTable& eiaTable, CEventQueue& queue, const AgentOptions& options)
    : m_EiaTable(eiaTable), m_Queue(queue), m_Options(options) {
    TraceMsg(1, "Begin CAgent::CAgent");
    const AgentSettings settings = m_Options.settings ? m_Options.settings() : AgentSettings();
    m_pDbParam = std::make_unique<database_param>(settings.db);
    // Unlike the agent, the engine does not fall back to the default schema and port when the
    // database key is missing: it then has nothing to reach.
    database_param rateDb = *m_pDbParam;
    if (!settings.dbRead) {
        rateDb = database_param{};
        rateDb.port = 0;
    }
    m_pRate = std::make_unique<CRate>(
        m_Options.tariffFolder.empty() ? ProgramFolder() + "/data/" : m_Options.tariffFolder, rateDb,
        settings.baseFee);
    m_pCallTariffs = std::make_unique<CCallTariffs>();
    m_nFeePercent = 100;
    m_bUsePcClock = settings.usePcClock;
    m_pdb = std::make_unique<CDatabase>(m_Options.journalPath.empty() ? ProgramFolder() + "/tickets.journal"
                                                                      : m_Options.journalPath);
    database_param agentParam = *m_pDbParam;
    agentParam.read_timeout = m_Options.dbTimeout;
    agentParam.write_timeout = m_Options.dbTimeout;
    if (m_pdb->Connect(agentParam) != 1) TraceAlways("连接数据库失败！");
    m_pStage = std::make_unique<CTicketStage>(*m_pdb, m_Options.storeGroup, m_Options.storeQueue);
    m_szSocketIP = settings.socketIP;
    m_nUnchosenAddresses = settings.unchosenAddresses;
    m_pConnCntl = std::make_unique<CConnCntl>(this, m_szSocketIP, settings.broadcastIP, m_Options.libraryPath);
    m_pSender = std::make_unique<CSendScheduler>(
        [this](std::int16_t connNo, const CSendScheduler::Frame& frame) { SendFrame(connNo, frame); });
    m_pListen = std::make_unique<TtrdListen>(*m_pConnCntl, m_Options.listenerEntryDelay);
    journalThread_ = std::thread([this] { JournalLoop(); });
    FindReq(nullptr);
    TraceMsg(1, "End   CAgent::CAgent");
}

CAgent::~CAgent() {
    TraceMsg(1, "Begin CAgent::~CAgent");
    // The loop is told to stop and the listener thread joined before the link object goes, so
    // the thread can never enter the loop of a link already destroyed; the callbacks it still
    // makes find the agent whole.
    m_pConnCntl->Stop();
    m_pListen.reset();
    // The ended calls handed over are stored and answered while the link can still send, and
    // the steps behind them find the sender; what the link's end reports afterwards runs on this
    // thread.
    m_pStage.reset();
    // Nothing waits to be sent once the agent goes.
    m_pSender.reset();
    m_pConnCntl->Shutdown();
    {
        std::lock_guard<std::mutex> guard(journalLock_);
        stopping_ = true;
    }
    journalWake_.notify_all();
    if (journalThread_.joinable()) journalThread_.join();
    JoinReload();
    m_pCallTariffs.reset();
    m_pRate.reset();
    MemTraceNote("delete m_pdb", m_pdb.get());
    m_pdb.reset();
    m_pDbParam.reset();
    m_pConnCntl.reset();
    TraceMsg(1, "End   CAgent::~CAgent");
}

bool CAgent::LinkReady() const {
    return m_pConnCntl && m_pConnCntl->Ready();
}

bool CAgent::LoopStats(std::uint64_t& passes, std::int64_t& longestBusyUs) {
    return m_pConnCntl && m_pConnCntl->LoopStats(passes, longestBusyUs);
}

void CAgent::JournalLoop() {
    InstallThreadCrashStack();
    std::unique_lock<std::mutex> lock(journalLock_);
    while (!stopping_) {
        journalWake_.wait_for(lock, m_Options.journalRetry);
        if (stopping_) break;
        lock.unlock();
        if (m_pdb->Journal().HasEntries()) {
            const long left = m_pdb->ReplayTicketJournal();
            if (left == 0) LogMsg("held tickets stored");
        }
        // Tables replaced by a tariff switch go once their last call has ended.
        m_pRate->CollectRetired();
        lock.lock();
    }
}

long CAgent::ReplayTicketJournal() {
    return m_pdb->ReplayTicketJournal();
}

void CAgent::SettleStore() {
    if (m_pStage) m_pStage->WaitIdle();
}

void CAgent::InTurn(std::function<void()> step) {
    if (m_pStage) {
        m_pStage->InTurn(std::move(step));
    } else {
        step();
    }
}

void CAgent::SendFrame(std::int16_t connNo, FrameBytes frame) {
    ConvertToNtBYTEs(frame);
    if (!m_pConnCntl) return;
    m_pConnCntl->FrameSend(static_cast<std::uint16_t>(connNo), frame.data(),
                           static_cast<std::uint16_t>(frame.size()));
}

void CAgent::SendDomainNameQuery(std::int16_t connNo) {
    SendFrame(connNo, BuildDomainNameQuery());
}

void CAgent::OnQuery_Port_Status(std::int16_t connNo) {
    SendFrame(connNo, BuildPortStatusQuery());
}

int CAgent::SendPortLock(std::int16_t connNo, std::uint16_t eiaNo, std::uint8_t port, bool lock) {
    SendFrame(connNo, BuildPortLockCmd(eiaNo, port, lock));
    return 1;
}

int CAgent::SendPortLockBatch(std::int16_t connNo, const PortLockBatch& batch, bool lock) {
    int scheduled = 0;
    for (FrameBytes& frame : BuildPortLockBatch(batch, lock)) {
        m_pSender->Schedule(connNo, std::move(frame), m_Options.batchPause);
        ++scheduled;
    }
    return scheduled;
}

void CAgent::InviteConnect(std::int16_t connNo) {
    m_pConnCntl->InviteConnect(static_cast<std::uint16_t>(connNo));
}

void CAgent::FindReq(const char* name) {
    m_pConnCntl->FindReq(name);
}

int CAgent::RateTicket(const CallTicket& in, CallTicket& out) const {
    return RateCall(in.eia_name, in, out);
}

int CAgent::QuoteCall(const CallTicket& call, CallTicket& rated, CRate::RatingDetail* detail) const {
    // A call dialled now would be rated by the tables in use now.
    return m_pRate->SortingBDR(call, rated, detail);
}

int CAgent::ProcessTicket(const char* eiaName, CallTicket& ticket) {
    TraceMsg(1, "Begin CAgent::ProcessTicket");
    const std::string box = eiaName != nullptr ? eiaName : "";
    CallTicket work;
    RateCall(box, ticket, work);
    // A call the program cut off stays marked as cut off whatever its rating (5 rated by
    // default, 6 by the tariff): the reconcile looks for 5 and more, and a cut-off ticket it
    // missed would be charged again with the call's own end.
    if (ticket.valid_flag >= 5 && work.valid_flag < 5) work.valid_flag = 5;
    // The program ended this call itself: its duplicate-check key is its own end time, not the
    // end time of whichever bill of the call came last.
    work.box_end_time[0] = '\0';
    int result = 1;
    std::memcpy(ticket.stime_span, work.stime_span, sizeof(ticket.stime_span));
    ticket.rate = work.rate;
    ticket.counter = work.counter;
    ticket.total_fee = work.total_fee;
    if (work.time_span != 0 && m_pdb) {
        work.frame_kind = EIA_BILL_ACCOUNT_OFF;
        SetFieldText(work.stime_span, FormatDuration(work.time_span));
        result = m_pdb->StoreTicket(work, box.c_str());
    }
    // A call that could be kept nowhere is rated again with its next try, by the same prices.
    if (result != kDbFailed) ReleaseCall(box, ticket);
    TraceMsg(1, "End CAgent::ProcessTicket");
    return result;
}
