// The stand-in box's calls and bills.
#include "tools/eiabox/eiabox.h"

#include "frames/framecodec.h"
#include "tools/eiabox/gbktext.h"

#include <algorithm>
#include <ctime>

namespace {

// The box's clock as 14 digits, local time: YYYYMMDDhhmmss.
std::string BoxTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16] = {};
    std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &local);
    return text;
}

}  // namespace

bool EiaBox::CheckPort(int port, std::string& error) const {
    if (port < 0 || port >= spec_.ports) {
        error = spec_.name + " has ports 0 to " + std::to_string(spec_.ports - 1);
        return false;
    }
    return true;
}

// Each port carries at most one call, and a locked port takes none. The call gets the next serial,
// and its end and first interim bill are timed from a steady clock. The wall-clock start is kept
// apart, only for the time text in its bills. The announcing bill goes out before the call joins
// calls_, because SendBill works from the copy it is given.
bool EiaBox::StartCall(int port, const std::string& called, std::uint32_t seconds, std::string& error) {
    if (!CheckPort(port, error)) return false;
    const std::size_t p = static_cast<std::size_t>(port);
    if (lock_[p] == PORT_LOCKED) {
        error = "port " + std::to_string(port) + " is locked";
        return false;
    }
    for (const ActiveCall& call : calls_) {
        if (call.port == port) {
            error = "port " + std::to_string(port) + " is in a call";
            return false;
        }
    }
    // The port's status is reported only when the call actually changes it; a port already off
    // hook is not reported again.
    if (hook_[p] != PORT_OFF_HOOK) {
        hook_[p] = PORT_OFF_HOOK;
        ReportPortStatus();
    }
    ActiveCall call;
    call.port = port;
    call.called = called;
    call.serial = nextSerial_++;
    call.seconds = seconds;
    call.startWall = std::chrono::system_clock::now();
    call.start = Clock::now();
    call.nextInterim = call.start + timings_.interim;
    call.end = call.start + std::chrono::seconds(seconds);
    SendBill(call, BILL_FLAG_MIDDLE, 0);  // a duration of 0 announces the call
    calls_.push_back(call);
    return true;
}

// When the port has a call, off hook is refused and on hook ends that call. Without a call, the
// hook state is set and reported even if it is unchanged.
bool EiaBox::Hook(int port, bool offHook, std::string& error) {
    if (!CheckPort(port, error)) return false;
    const std::size_t p = static_cast<std::size_t>(port);
    const auto running =
        std::find_if(calls_.begin(), calls_.end(), [&](const ActiveCall& c) { return c.port == port; });
    if (running != calls_.end()) {
        if (offHook) {
            error = "port " + std::to_string(port) + " is in a call";
            return false;
        }
        // Hanging up ends the call with the seconds it lasted so far.
        const auto lasted =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - running->start).count();
        EndCall(static_cast<std::size_t>(running - calls_.begin()),
                static_cast<std::uint32_t>(std::max<long long>(1, lasted)));
        return true;
    }
    hook_[p] = offHook ? PORT_OFF_HOOK : PORT_ON_HOOK;
    Say('!', "port " + std::to_string(port) + (offHook ? " off hook" : " on hook") +
                 (Linked() ? "" : " (not linked, not reported)"));
    ReportPortStatus();
    return true;
}

// Every bill, announcing, interim or ending, gets its own csn for acknowledgement, while ulBillCsn
// carries the call's serial and so ties the bills of one call together. The bill is queued in
// pending_ whether it was sent or not. An unsent one keeps sent false, so FlushBills sends it once
// the link is up.
void EiaBox::SendBill(const ActiveCall& call, std::uint8_t flag, std::uint32_t span) {
    CommFrameBill bill;
    bill.ulCsn = nextCsn_++;
    bill.ulBillCsn = call.serial;
    bill.usEIA_no = spec_.number;
    bill.usPortNo = static_cast<std::uint8_t>(call.port);
    bill.usValidFlag = flag;
    // The caller number is the box number times 100 plus the port: box 3, port 5 gives "305".
    SetFieldText(bill.szCaller, std::to_string(spec_.number * 100 + call.port));
    SetFieldText(bill.szCalled, call.called);
    const std::string start = BoxTime(call.startWall);
    const std::string end = BoxTime(call.startWall + std::chrono::seconds(span));
    SetFieldText(bill.stStartTime, start);
    SetFieldText(bill.stEndTime, end);
    bill.ulTimeSpan = span;
    // Charge units are counted by ceiling division: a span of 61 with 60-second units gives
    // (61+59)/60 = 2 units. With the default fee of 30 that is 60, and a span of 0 gives 0 units.
    bill.ulTotalCount = span == 0 ? 0 : (span + timings_.unitSeconds - 1) / timings_.unitSeconds;
    bill.ulTotalFee = bill.ulTotalCount * timings_.feePerUnit;
    const CommFrameLayer3 head{spec_.number, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0};
    const CommFrameCmd cmd{SINGLE_COMMAND, SINGLE_COMMAND, CMD_BILL};
    PendingBill pending;
    pending.csn = bill.ulCsn;
    pending.frame = EncodeBillFrame(head, cmd, bill, ByteOrder::Network);
    Say('>', "bill csn=" + std::to_string(bill.ulCsn) + " serial=" + std::to_string(bill.ulBillCsn) +
                 " port=" + std::to_string(call.port) + " flag=" + std::to_string(flag) +
                 " span=" + std::to_string(span) + " called=" + EscapedBytes(call.called) +
                 " start=" + start + " end=" + end + " count=" + std::to_string(bill.ulTotalCount) +
                 " fee=" + std::to_string(bill.ulTotalFee) + (Linked() ? "" : " (held until linked)"));
    // sentAt is set only when the packet was handed off, so the retry period counts from a real
    // send.
    if (Linked() && SendPacket(pending.frame)) {
        pending.sent = true;
        pending.sentAt = Clock::now();
    }
    pending_.push_back(std::move(pending));
}

// The call is copied before the erase, because the erase invalidates the element. The callers do
// not advance their index after this, since the next call has moved into the erased slot.
void EiaBox::EndCall(std::size_t index, std::uint32_t span) {
    const ActiveCall call = calls_[index];
    calls_.erase(calls_.begin() + static_cast<std::ptrdiff_t>(index));
    SendBill(call, BILL_FLAG_END, span);
    hook_[static_cast<std::size_t>(call.port)] = PORT_ON_HOOK;
    ReportPortStatus();
}

void EiaBox::AcknowledgeBill(std::uint32_t csn) {
    // An unknown csn removes nothing, and an acknowledgement repeated for the same csn does no
    // harm.
    std::erase_if(pending_, [csn](const PendingBill& bill) { return bill.csn == csn; });
}

// Bills go out in queue order, and the pass stops as soon as the link is gone or a send fails. A
// sent bill whose retry time has not come is skipped, so it does not hold back the bills after it.
void EiaBox::FlushBills(Clock::time_point now) {
    for (PendingBill& bill : pending_) {
        if (!Linked()) return;
        // A bill sent at t with the default retry of 3 s is sent again at t+3s or later, for as
        // long as no acknowledgement has removed it.
        if (bill.sent && now < bill.sentAt + timings_.billRetry) continue;
        if (!SendPacket(bill.frame)) return;
        Say('>', std::string(bill.sent ? "bill again" : "bill") + " csn=" + std::to_string(bill.csn));
        bill.sent = true;
        bill.sentAt = now;
    }
}

void EiaBox::OnTimer(Clock::time_point now) {
    // Interim bills and ends, in the order they fall due.
    for (std::size_t i = 0; i < calls_.size();) {
        ActiveCall& call = calls_[i];
        // A call is ended before any interim bill is considered, so a call that is due to end
        // sends only its end bill.
        if (now >= call.end) {
            EndCall(i, call.seconds);
            continue;
        }
        // A version of "none" counts as 0 here, so such a box sends no interim bills.
        if (spec_.version.value_or(0) > kMiddleFrameVersionFloor && now >= call.nextInterim) {
            const auto lasted = std::chrono::duration_cast<std::chrono::seconds>(now - call.start).count();
            // A call started 45 s ago with a 30 s period bills a span of 45. Its next interim bill
            // falls at start+60s, because the schedule stays anchored to the call's start and not
            // to now.
            SendBill(call, BILL_FLAG_MIDDLE, static_cast<std::uint32_t>(std::max<long long>(1, lasted)));
            call.nextInterim += timings_.interim;
        }
        ++i;
    }
    FlushBills(now);
}

// The result is Clock::time_point::max() when nothing is due. Interim times count only when
// interim bills are sent; otherwise the ternary feeds due back into the min, so it has no effect.
// Bill retries count only while linked, and an unsent bill makes the box due at once.
EiaBox::Clock::time_point EiaBox::NextDue() const {
    Clock::time_point due = Clock::time_point::max();
    const bool interim = spec_.version.value_or(0) > kMiddleFrameVersionFloor;
    for (const ActiveCall& call : calls_) due = std::min({due, call.end, interim ? call.nextInterim : due});
    if (Linked()) {
        for (const PendingBill& bill : pending_) {
            due = std::min(due, bill.sent ? bill.sentAt + timings_.billRetry : Clock::now());
        }
    }
    return due;
}
