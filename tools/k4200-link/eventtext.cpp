/*
 * Turns one agent event into the single text line k4200-link prints for it. EventText switches on
 * the event's kind and, for kinds that carry a ticket, port-status report or lock result, hands
 * that object to a helper that spells out its fields. If that pointer is null, it prints only the
 * verb and box name. Money fields are divided by 100 and printed with two decimals, and an
 * unrecognised kind yields an empty string.
 */
#include "tools/k4200-link/eventtext.h"

#include "frames/commframe.h"

#include <algorithm>
#include <cstdio>

namespace {

// Divides by 100 and prints two decimals, so 91 becomes "0.91" and 1250 becomes "12.50"; snprintf
// cuts at the 32-byte buffer rather than writing past it.
std::string Yuan(double fen) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", fen / 100.0);
    return text;
}

// Builds "WHAT BOX port=.. csn=.. called=.. start=.." and then adds span, type, rate, counter, fee
// and flag; rate and fee go through Yuan.
std::string TicketText(const char* what, const std::string& box, const CallTicket& t) {
    std::string line = std::string(what) + " " + box + " port=" + std::to_string(t.port_no) +
                       " csn=" + std::to_string(t.csn) + " called=" + t.called + " start=" + t.start_time;
    // Tickets of kind EIA_BILL_ACCOUNT_ON are printed without an end time; every other kind gets "
    // end=".
    if (t.frame_kind != EIA_BILL_ACCOUNT_ON) line += std::string(" end=") + t.end_time;
    line += std::string(" span=") + t.stime_span + " type=" + t.call_type + " rate=" + Yuan(t.rate) +
            " counter=" + std::to_string(t.counter) + " fee=" + Yuan(t.total_fee) +
            " flag=" + std::to_string(t.valid_flag);
    // The place is added only when the address text is non-empty.
    if (t.address[0] != '\0') line += std::string(" place=") + t.address;
    return line;
}

// Any state other than the three named ones prints as "unknown"; the caller also prints the raw
// number beside it.
const char* StateText(int state) {
    switch (state) {
        case EIA_STATE_ONLINE:
            return "online";
        case EIA_STATE_OFFLINE:
            return "offline";
        case EIA_STATE_COMMFAULT:
            return "fault";
        default:
            return "unknown";
    }
}

// Any hook value outside the four known ones prints as "?".
const char* HookText(std::uint8_t hook) {
    switch (hook) {
        case PORT_OFF_HOOK:
            return "offhook";
        case PORT_ON_HOOK:
            return "onhook";
        case PORT_HOOK_FAULT:
            return "fault";
        case PORT_NOT_INSTALLED:
            return "none";
        default:
            return "?";
    }
}

std::string StatusText(const std::string& box, const CommFramePortStatus& report) {
    std::string line = "status " + box;
    // Any non-zero valid flag makes the line "status BOX invalid", with no port entries.
    if (report.m_nValidFlag != 0) return line + " invalid";
    // Capping at kMaxPortEntries keeps a report that claims more ports than its arrays hold from
    // indexing past them.
    const std::uint32_t count = std::min<std::uint32_t>(report.m_nPort_NUM, kMaxPortEntries);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each port prints as "number=hook/lock", for example " 3=offhook/locked".
        line += " " + std::to_string(report.m_nPortNo[i]) + "=" + HookText(report.m_nStatus[i]) + "/" +
                (report.m_nManager[i] == PORT_LOCKED ? "locked" : "unlocked");
    }
    return line;
}

std::string LockResultText(const std::string& box, const CommFrameEiaLockResult& result) {
    std::string line = "boxlock " + box + (result.m_nLockKind == PORT_LOCKED ? " lock" : " unlock");
    std::string failed;
    const std::uint32_t count = std::min<std::uint32_t>(result.m_nPort_NUM, kMaxPortEntries);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A fail flag of 0 or UNUSED_ENTRY counts as success; only other values list the port as
        // failed.
        if (result.m_nFailFlag[i] != 0 && result.m_nFailFlag[i] != UNUSED_ENTRY)
            failed += " " + std::to_string(result.m_nPortNo[i]);
    }
    // With eight entries where ports 2 and 5 failed, the line ends " ports=8 failed: 2 5"; the
    // count shown is the capped one.
    return line + " ports=" + std::to_string(count) + (failed.empty() ? " ok" : " failed:" + failed);
}

}  // namespace

std::string EventText(const PortEvent& e, const std::string& eiaName) {
    switch (e.kind) {
        case PortEventKind::EiaFound:
            return "found " + eiaName + " conn=" + std::to_string(e.conn_no) +
                   " middle=" + std::to_string(e.middle_frame);
        case PortEventKind::EiaConnected:
            return "connected " + eiaName + " conn=" + std::to_string(e.conn_no);
        case PortEventKind::EiaBroken:
            return "broken " + eiaName;
        case PortEventKind::CallStart:
            return e.ticket ? TicketText("start", eiaName, *e.ticket) : "start " + eiaName;
        case PortEventKind::CallMiddle:
            return e.ticket ? TicketText("interim", eiaName, *e.ticket) : "interim " + eiaName;
        case PortEventKind::CallEnd:
            return e.ticket ? TicketText("end", eiaName, *e.ticket) : "end " + eiaName;
        case PortEventKind::EiaState:
            return "state " + eiaName + " " + std::to_string(e.eia_state) + " " + StateText(e.eia_state);
        case PortEventKind::LockAnswer:
            // Any lock kind other than LOCK_KIND_CLOSE prints as " open"; a non-zero result shows
            // its number, as in " failed(3)".
            return "lock " + eiaName + " port=" + std::to_string(e.port) +
                   (e.lock_kind == LOCK_KIND_CLOSE ? " close" : " open") +
                   (e.result_flag == 0 ? " ok" : " failed(" + std::to_string(e.result_flag) + ")");
        case PortEventKind::PortStatus:
            return e.port_status ? StatusText(eiaName, *e.port_status) : "status " + eiaName;
        case PortEventKind::LockResult:
            return e.lock_result ? LockResultText(eiaName, *e.lock_result) : "boxlock " + eiaName;
        case PortEventKind::MiddleFrameTimeout:
            return "timeout " + eiaName + " phone=" + std::to_string(e.phone_id);
        default:
            return std::string();
    }
}
