// The pool of calls in progress. A call enters with its start bill (or its first interim bill
// after a gap), runs a second per tick with its fee rated again, and leaves with its end bill
// (stored by the agent), with a newer call on its port, with a silence of interim bills or with
// the loss of its box's link (the last three stored here). A call the store could keep nowhere
// stays in the pool, no longer running, and is offered again every tick.
#include "monitor/cportmonitor.h"

#include "common/startuphelpers.h"
#include "common/trace.h"
#include "link/cagent.h"
#include "link/ceiatable.h"
#include "link/ceventqueue.h"
#include "store/cdatabase.h"

#include <string_view>

namespace {

using namespace std::chrono_literals;

// A middle-frame box that sends no bill of a call for this long has lost the call.
constexpr auto kInterimSilence = 70s;
// The valid_flag of a call the program cut off itself; rating keeps it at 5 or more.
constexpr std::uint8_t kCutOffFlag = 5;

bool SamePort(const CallTicket& a, const CallTicket& b) {
    return a.port_no == b.port_no && std::string_view(a.eia_name) == b.eia_name;
}

bool SameCall(const CallTicket& a, const CallTicket& b) {
    return SamePort(a, b) && a.csn == b.csn && std::string_view(a.start_time) == b.start_time &&
           std::string_view(a.called) == b.called;
}

}  // namespace

int CPortMonitor::PhoneOfTicket(const CallTicket& ticket) const {
    return PhoneOfPort(eiaTable_->GetIndexByName(ticket.eia_name), ticket.port_no);
}

void CPortMonitor::ErasePooled(std::size_t index) {
    pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(index));
    unkept_.erase(unkept_.begin() + static_cast<std::ptrdiff_t>(index));
}

void CPortMonitor::AddActiveCall2Pool(const CallTicket& ticket) {
    const int phone = PhoneOfTicket(ticket);
    if (phone < 0) {
        // Nothing could show such a call, and nothing would ever take it out of the pool.
        TraceMsg(1, "EIA %s 端口%d没有话机,通话不入通话池", ticket.eia_name, ticket.port_no);
        return;
    }
    bool found = false;
    for (std::size_t i = pool_.size(); i-- > 0;) {
        if (!SamePort(pool_[i], ticket)) continue;
        if (SameCall(pool_[i], ticket)) {
            if (unkept_[i]) {
                // Cut off, but never stored: the call went on after all.
                pool_[i] = ticket;
                unkept_[i] = false;
            }
            found = true;
            continue;
        }
        if (unkept_[i]) continue;  // ended before; offered again every tick
        // A newer call on the port: this one has ended.
        if (KeepPooledCall(i))
            TraceMsg(1, "删除通话，端口：%d，通话池数量:%d", phone, static_cast<int>(pool_.size()));
    }
    if (found) return;
    pool_.push_back(ticket);
    unkept_.push_back(false);
    TraceMsg(1, "增加通话，端口：%d，通话池数量:%d", phone, static_cast<int>(pool_.size()));
}

void CPortMonitor::AddActiveCall2GUI(const CallTicket& ticket) {
    const int phone = PhoneOfTicket(ticket);
    if (phone >= 0) view_.ActiveCall(phone, ticket);
}

void CPortMonitor::DeleteActiveCallFromPool(const CallTicket& ended) {
    const int phone = PhoneOfTicket(ended);
    for (std::size_t i = pool_.size(); i-- > 0;) {
        if (!SamePort(pool_[i], ended)) continue;
        // An earlier call still waiting to be stored is no part of this end bill.
        if (unkept_[i] && !SameCall(pool_[i], ended)) continue;
        ErasePooled(i);
        TraceMsg(1, "删除通话，端口：%d，通话池数量:%d", phone, static_cast<int>(pool_.size()));
    }
}

void CPortMonitor::TransferActiveCall2BreakCall(int phoneId) {
    const PhoneRow* phone = nullptr;
    for (const PhoneRow& row : phones_) {
        if (row.phone_id == phoneId) phone = &row;
    }
    if (phone == nullptr) return;
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        if (unkept_[i] || pool_[i].port_no != phone->port_no || phone->eia_name != pool_[i].eia_name)
            continue;
        pool_[i].valid_flag = kCutOffFlag;
        KeepPooledCall(i);
        TraceMsg(1, "转移通话为异常话单，端口：%d，通话池数量:%d", phoneId, static_cast<int>(pool_.size()));
        return;
    }
}

void CPortMonitor::ProcessTicketOnBreak(const std::string& eiaName) {
    const int box = eiaTable_->GetIndexByName(eiaName);
    if (box < 0) return;
    // Every port with a phone: a port without one in between ends nothing.
    for (int port = 0; port < kPorts; ++port) {
        const int phone = phoneMap_[box][port];
        if (phone < 0) continue;
        TransferActiveCall2BreakCall(phone);
        lastFrame_[box][port] = TimePoint();
    }
}

// Rates and stores a pooled call that ended, shows it and takes it out of the pool. A call the
// store could keep nowhere stays, marked as not running; false then.
bool CPortMonitor::KeepPooledCall(std::size_t index) {
    const int phone = PhoneOfTicket(pool_[index]);
    const std::string who =
        phone >= 0 ? "话机" + std::to_string(phone)
                   : std::string(pool_[index].eia_name) + "端口" + std::to_string(pool_[index].port_no);
    const std::string failedText = who + "话单保存失败,稍后重试!";
    const bool failedBefore = unkept_[index];
    const int result = agent_ ? agent_->ProcessTicket(pool_[index].eia_name, pool_[index]) : kDbFailed;
    if (result == kDbFailed) {
        unkept_[index] = true;
        Warning(failedText);
        return false;
    }
    if (failedBefore) Warning(failedText, false);
    if (result == kDbRejected) Warning(who + "话单被数据库拒绝,已另存,请检查!");
    CallTicket kept = pool_[index];
    if (result == kDbHeld && kept.valid_flag >= kCutOffFlag)
        held_.push_back({kept, HeldCutOff::Then::Nothing});
    ErasePooled(index);
    ChargeOnlyUnpaidOnce(kept);
    DisplayTicket(kept);
    return true;
}

void CPortMonitor::RetryUnkeptCalls() {
    for (std::size_t i = pool_.size(); i-- > 0;) {
        if (unkept_[i]) KeepPooledCall(i);
    }
}

void CPortMonitor::DisplayTicket(const CallTicket& ticket) {
    const int phone = PhoneOfTicket(ticket);
    if (phone >= 0) view_.TicketEnded(phone, ticket);
}

void CPortMonitor::Tick() {
    if (++tick_ > 5) {
        tick_ = 0;
        WatchMiddleFrames();
        ReconcileHeldCutOffs();
    }
    RetryUnkeptCalls();
    RateRunningCalls();
}

void CPortMonitor::WatchMiddleFrames() {
    const TimePoint now = Now();
    for (int box = 0; box < kBoxes; ++box) {
        const EiaEntry entry = eiaTable_->Entry(box);
        if (entry.name.empty() || entry.middle_frame == 0) continue;
        for (int port = 0; port < kPorts; ++port) {
            const TimePoint last = lastFrame_[box][port];
            if (last == TimePoint() || now - last < kInterimSilence) continue;
            TraceMsg(1, "定时器,坐标：%d:%d", box, port);
            TraceMsg(
                1, "diff：%lld",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - last).count()));
            lastFrame_[box][port] = TimePoint();
            if (phoneMap_[box][port] >= 0) queue_->PushMiddleFrameTimeout(phoneMap_[box][port]);
        }
    }
}

void CPortMonitor::RateRunningCalls() {
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        if (unkept_[i]) continue;
        CallTicket& call = pool_[i];
        call.time_span += 1;
        if (agent_) agent_->RateTicket(call, call);
        SetFieldText(call.stime_span, FormatDuration(call.time_span));
        const int phone = PhoneOfTicket(call);
        if (phone < 0) continue;
        view_.ActiveCall(phone, call);
        GuardPrepaid(call, phone);
    }
    ForgetEndedGuardedCalls();
}
