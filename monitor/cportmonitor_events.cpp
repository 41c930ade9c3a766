// What the port monitor does with each event the agent queues.
#include "monitor/cportmonitor.h"

#include "common/trace.h"
#include "link/cagent.h"
#include "link/ceiatable.h"
#include "link/ceventqueue.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

using namespace std::chrono_literals;

// The designed pauses after a box linked: its domain name 100 ms later, its port states 500 ms
// after that. They wait in a list, so that sixteen boxes linking at once hold nothing up.
constexpr auto kDomainNameDelay = 100ms;
// Measured from the link, not from the domain name query: 100 ms for the domain name plus the 500
// ms pause after it gives 600 ms.
constexpr auto kPortStatusDelay = 600ms;
// An interim bill within this time of the last bill of its port is part of the pooled call.
constexpr auto kInterimFresh = 50s;
// A pooled call takes an interim bill's duration when it is this much longer.
constexpr std::uint32_t kInterimCatchUp = 5;

// The state a port status entry gives; nothing for values outside the table.
std::optional<PortState> PortStateOf(std::uint8_t lock, std::uint8_t hook) {
    // Lock values other than locked and unlocked give nothing, and the caller then leaves the tile
    // as it was.
    if (lock != PORT_UNLOCKED && lock != PORT_LOCKED) return std::nullopt;
    const bool locked = lock == PORT_LOCKED;
    const std::string prefix = locked ? "PORTLOCK_" : "PORTUNLOCK_";
    PortState state;
    // The picture name joins the lock prefix and the hook state, e.g. locked and off hook gives
    // "PORTLOCK_OFFHOOK.bmp" with state 1; hook values outside the four cases also give nothing.
    state.lock = locked ? '2' : '1';
    state.lockText = locked ? "闭锁" : "开锁";
    switch (hook) {
        case PORT_OFF_HOOK:
            state.state = 1;
            state.picture = prefix + "OFFHOOK.bmp";
            state.stateText = "摘机";
            break;
        case PORT_ON_HOOK:
            state.state = 2;
            state.picture = prefix + "ONHOOK.bmp";
            state.stateText = "挂机";
            break;
        case PORT_HOOK_FAULT:
            state.state = 3;
            state.picture = prefix + "FAULT.bmp";
            state.stateText = "话机未挂好!";
            break;
        case PORT_NOT_INSTALLED:
            state.state = 4;
            state.picture = prefix + "UNINSTALL.bmp";
            state.stateText = "未安装";
            break;
        default:
            return std::nullopt;
    }
    return state;
}

// The tile shown for every phone of a box that went offline or lost contact: state 4, the unlocked
// uninstalled picture and "?" for both texts.
PortState OfflinePort() {
    return PortState{4, '1', "PORTUNLOCK_UNINSTALL.bmp", "?", "?", false};
}

// Fills the format's one string into a 256-byte line; snprintf cuts a longer result short instead
// of overrunning.
std::string Printf(const char* format, const std::string& text) {
    char line[256];
    std::snprintf(line, sizeof(line), format, text.c_str());
    return line;
}

}  // namespace

void CPortMonitor::DrainEvents() {
    // Due queries go out first, on every drain, so they are sent even when no event is waiting.
    RunPendingQueries();
    queue_->Drain([this](PortEvent& event) { HandleEvent(event); });
}

// Most events are reported to the view before their handler; a connect is reported inside its
// handler, once the box is known, and a bill only after its box is found.
void CPortMonitor::HandleEvent(PortEvent& event) {
    switch (event.kind) {
        case PortEventKind::EiaFound:
            view_.EventHandled(event, event.eia_name);
            OnFind_GUI(event);
            return;
        case PortEventKind::EiaConnected:
            OnConnect_GUI(event);
            return;
        case PortEventKind::EiaBroken:
            view_.EventHandled(event, event.eia_name);
            OnBreak_GUI(event);
            return;
        case PortEventKind::CallStart:
        case PortEventKind::CallMiddle:
        case PortEventKind::CallEnd: {
            // The ticket takes the name of the box table's entry for its connection, overwriting
            // what came in, before the view or any handler sees it.
            const int box = eiaTable_->GetIndexByConnNo(event.conn_no);
            if (box < 0 || !event.ticket) return;  // a box no longer configured
            CallTicket& ticket = *event.ticket;
            SetFieldText(ticket.eia_name, eiaTable_->Entry(box).name);
            view_.EventHandled(event, ticket.eia_name);
            // phoneMap_ and lastFrame_ hold kPorts (64) ports per box, so a port at or beyond that
            // is traced and dropped.
            if (ticket.port_no >= kPorts) {
                TraceAlways("EIA %s: 话单端口%d超出范围,不予处理", ticket.eia_name, ticket.port_no);
                return;
            }
            if (event.kind == PortEventKind::CallStart) OnStartCallFrame_GUI(ticket, box);
            if (event.kind == PortEventKind::CallMiddle) OnMiddleFrame_GUI(ticket, box);
            if (event.kind == PortEventKind::CallEnd) OnEndCallFrame_GUI(ticket, box);
            return;
        }
        case PortEventKind::EiaState:
            view_.EventHandled(event, event.eia_name);
            OnEiaState_GUI(event.eia_name, event.eia_state);
            return;
        case PortEventKind::LockAnswer:
            view_.EventHandled(event, event.eia_name);
            OnLockAnswer_GUI(event);
            return;
        case PortEventKind::PortStatus:
            view_.EventHandled(event, event.eia_name);
            OnPortStatus_GUI(event);
            return;
        case PortEventKind::LockResult:
            view_.EventHandled(event, event.eia_name);
            OnLockResult_GUI(event);
            return;
        case PortEventKind::MiddleFrameTimeout: {
            // This event carries a phone id, not a box, so the box name is looked up from the
            // phone list; it stays empty for a phone not listed.
            std::string box;
            for (const PhoneRow& phone : phones_) {
                if (phone.phone_id == event.phone_id) box = phone.eia_name;
            }
            view_.EventHandled(event, box);
            OnMiddleFrameTimeout_GUI(event.phone_id);
            return;
        }
        default:
            return;
    }
}

void CPortMonitor::OnFind_GUI(const PortEvent& event) {
    // Only a box the table accepts for this MAC and connection is invited to link.
    if (!eiaTable_->ExistMAC(event.eia_name, event.conn_no, event.middle_frame)) return;
    TraceMsg(1, "OnFind--MAC:%s,conn_no:%d,is_support_middle:%d", event.eia_name, event.conn_no,
             event.middle_frame);
    if (agent_) agent_->InviteConnect(event.conn_no);
}

void CPortMonitor::OnConnect_GUI(const PortEvent& event) {
    int box = eiaTable_->GetIndexByConnNo(event.conn_no);
    // A link that replaced the box's old one follows that link's break, which took the
    // connection from the box; the event names the box the link found on this connection.
    if (box < 0 && eiaTable_->ExistMAC(event.eia_name, event.conn_no, event.middle_frame))
        box = eiaTable_->GetIndexByConnNo(event.conn_no);
    if (box < 0) return;
    // The box counts as online at once; its two queries wait in pending_ and run from DrainEvents,
    // so they leave within one 100 ms drain after falling due.
    eiaTable_->SetState(box, EIA_STATE_ONLINE);
    view_.EventHandled(event, eiaTable_->Entry(box).name);
    const TimePoint now = Now();
    pending_.push_back({now + kDomainNameDelay, event.conn_no, true});
    pending_.push_back({now + kPortStatusDelay, event.conn_no, false});
}

void CPortMonitor::RunPendingQueries() {
    if (pending_.empty()) return;
    const TimePoint now = Now();
    std::vector<PendingQuery> due;
    // Due queries are moved out of pending_ before any is sent, so the list is not changed while
    // it is walked.
    std::erase_if(pending_, [&](const PendingQuery& p) {
        if (p.due > now) return false;
        due.push_back(p);
        return true;
    });
    for (const PendingQuery& p : due) {
        // The box may have gone meanwhile.
        if (!agent_ || eiaTable_->GetIndexByConnNo(p.connNo) < 0) continue;
        if (p.domainName) {
            agent_->SendDomainNameQuery(p.connNo);
        } else {
            agent_->OnQuery_Port_Status(p.connNo);
        }
    }
}

void CPortMonitor::OnBreak_GUI(const PortEvent& event) {
    TraceMsg(1, "中断的MAC是：%s", event.eia_name);
    const int box = eiaTable_->GetIndexByName(event.eia_name);
    if (box < 0) return;
    // Queries still waiting for this link would go to whichever box takes its number next.
    const std::int16_t oldConn = eiaTable_->Entry(box).conn_no;
    std::erase_if(pending_, [&](const PendingQuery& p) { return p.connNo == oldConn; });
    // The old connection number is read before ResetLink, which drops the link from the entry.
    eiaTable_->ResetLink(box);
    // Marks the box's phones offline, warns, and asks the agent to look for the box again, before
    // its calls are treated as broken off.
    OnEiaState_GUI(event.eia_name, EIA_STATE_OFFLINE);
    ProcessTicketOnBreak(event.eia_name);
}

void CPortMonitor::OnEiaState_GUI(const std::string& eiaName, int state) {
    // Only the offline and fault states act; the agent is asked to find the box by name even when
    // the table does not know that name.
    if (state != EIA_STATE_OFFLINE && state != EIA_STATE_COMMFAULT) return;
    const int box = eiaTable_->GetIndexByName(eiaName);
    if (box >= 0) {
        for (int port = 0; port < kPorts; ++port) {
            const int phone = phoneMap_[box][port];
            if (phone >= 0) SetPortState(phone, OfflinePort());
        }
        Warning(Printf(state == EIA_STATE_OFFLINE ? "%s处于离线状态,请检查!" : "%s和中心机房通信异常,请检查!",
                       eiaName));
    }
    if (agent_ && !eiaName.empty()) agent_->FindReq(eiaName.c_str());
}

void CPortMonitor::OnStartCallFrame_GUI(CallTicket& ticket, int box) {
    // Cut-off rows of the port are settled first, so a cut-off row of this same call is deleted
    // before the call is pooled again.
    CheckBreakCallTicket(ticket);
    AddActiveCall2Pool(ticket);
    AddActiveCall2GUI(ticket);
    lastFrame_[box][ticket.port_no] = Now();
}

void CPortMonitor::OnMiddleFrame_GUI(CallTicket& ticket, int box) {
    TimePoint& last = lastFrame_[box][ticket.port_no];
    // CheckBreakCallTicket returns 1 when the port has any cut-off ticket, held or in the table;
    // the interim bill is then pooled and shown afresh as a new call.
    if (CheckBreakCallTicket(ticket) != 0) last = TimePoint();
    const TimePoint now = Now();
    // No bill on the port since the last end (or none yet) means the start bill was missed: the
    // interim bill starts the pooled call.
    if (last == TimePoint()) {
        AddActiveCall2Pool(ticket);
        AddActiveCall2GUI(ticket);
    } else if (now - last < kInterimFresh) {
        for (std::size_t i = 0; i < pool_.size(); ++i) {
            CallTicket& call = pool_[i];
            if (unkept_[i] || std::string_view(call.eia_name) != ticket.eia_name ||
                call.port_no != ticket.port_no || call.csn != ticket.csn ||
                std::string_view(call.start_time) != ticket.start_time ||
                std::string_view(call.called) != ticket.called)
                continue;
            // Durations are taken only when well ahead: pooled 120 s and a bill of 126 s gives
            // 126; a bill of 124 s leaves 120.
            if (ticket.time_span > call.time_span + kInterimCatchUp) call.time_span = ticket.time_span;
        }
    }
    last = now;
}

void CPortMonitor::OnEndCallFrame_GUI(CallTicket& ticket, int box) {
    CheckBreakCallTicket(ticket);
    // The paid cut-off parts are taken off the ticket's fee before it leaves the pool and is
    // displayed, so the screen shows the reduced fee.
    ChargeOnlyUnpaidOnce(ticket);
    DeleteActiveCallFromPool(ticket);
    DisplayTicket(ticket);
    // Cleared so the next interim bill on the port counts as a new call.
    lastFrame_[box][ticket.port_no] = TimePoint();
}

void CPortMonitor::OnLockAnswer_GUI(const PortEvent& event) {
    // Only a nonzero result flag is reported; the warning names the phone, or the box and port
    // when no phone sits there.
    if (event.result_flag == 0) return;
    const int phone = PhoneOfPort(eiaTable_->GetIndexByName(event.eia_name), event.port);
    const std::string who = phone >= 0 ? "话机" + std::to_string(phone)
                                       : std::string(event.eia_name) + "端口" + std::to_string(event.port);
    Warning(who + (event.lock_kind == LOCK_KIND_CLOSE ? "闭锁失败" : "开锁失败"));
}

void CPortMonitor::OnPortStatus_GUI(const PortEvent& event) {
    // A report with a nonzero valid flag is ignored; the entries read are capped by
    // PortEntryCount, with a trace when the report claims more than kMaxPortEntries.
    if (!event.port_status || event.port_status->m_nValidFlag != 0) return;
    const CommFramePortStatus& report = *event.port_status;
    const int box = eiaTable_->GetIndexByName(event.eia_name);
    if (box < 0) return;
    if (report.m_nPort_NUM > kMaxPortEntries)
        TraceAlways("EIA %s: 端口状态报告声称%u个端口,只读%zu个", event.eia_name, report.m_nPort_NUM,
                    kMaxPortEntries);
    const std::size_t count = PortEntryCount(report.m_nPort_NUM);
    for (std::size_t i = 0; i < count; ++i) {
        const int phone = PhoneOfPort(box, report.m_nPortNo[i]);
        if (phone < 0) continue;
        const auto state = PortStateOf(report.m_nManager[i], report.m_nStatus[i]);
        if (state) SetPortState(phone, *state);
    }
}

void CPortMonitor::OnLockResult_GUI(const PortEvent& event) {
    if (!event.lock_result) return;
    const CommFrameEiaLockResult& result = *event.lock_result;
    const int box = eiaTable_->GetIndexByName(event.eia_name);
    std::string failed;
    const std::size_t count = PortEntryCount(result.m_nPort_NUM);
    for (std::size_t i = 0; i < count; ++i) {
        // Entries with fail flag 0 or marked unused are skipped, failures on ports without a phone
        // are not listed, and no warning is given when none is left.
        if (result.m_nFailFlag[i] == 0 || result.m_nFailFlag[i] == UNUSED_ENTRY) continue;
        const int phone = PhoneOfPort(box, result.m_nPortNo[i]);
        if (phone >= 0) failed += "[" + std::to_string(phone) + "] ";
    }
    if (failed.empty()) return;
    Warning((result.m_nLockKind == PORT_LOCKED ? "闭锁EIA,失败话机有：" : "开锁EIA,失败话机有：") + failed);
}

void CPortMonitor::OnMiddleFrameTimeout_GUI(int phoneId) {
    TransferActiveCall2BreakCall(phoneId);
    // After the call is moved to the broken calls, a listed phone is shown on hook and unlocked.
    if (StateOf(phoneId) != nullptr)
        SetPortState(phoneId, PortState{2, '1', "PORTUNLOCK_ONHOOK.bmp", "挂机", "开锁"});
}

void CPortMonitor::SetPortState(int phoneId, const PortState& state) {
    // states_ runs parallel to phones_, so the state is stored at the phone's index; a phone id
    // not listed changes nothing and the view is not told.
    for (std::size_t i = 0; i < phones_.size(); ++i) {
        if (phones_[i].phone_id != phoneId) continue;
        states_[i] = state;
        view_.PortStateChanged(phoneId, state);
        return;
    }
}
