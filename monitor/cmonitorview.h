#pragma once

#include "frames/callticket.h"

#include <string>

struct PortEvent;

// The state of one booth port as the port monitor derives it from a port status report.
struct PortState {
    int state = 4;             // 1 off hook, 2 on hook, 3 fault, 4 not installed
    char lock = '1';           // '1' unlocked (open), '2' locked (closed)
    std::string picture;       // file name in the picture folder, "PORTUNLOCK_ONHOOK.bmp" ...
    std::string stateText;     // "摘机", "挂机", "话机未挂好!", "未安装", or "?"
    std::string lockText;      // "开锁", "闭锁", or "?"
    bool keepPicture = false;  // true: the tile keeps the picture it shows

    bool operator==(const PortState&) const = default;
};

// A call that runs on a booth's open deposit, as the prepaid guard sees it.
struct PrepaidCall {
    bool guarded = false;       // the booth has an open deposit and the guard is on
    long long secondsLeft = 0;  // until the call's fee would pass the deposit less what is unpaid
    bool warning = false;       // within the warning time before the end
    bool locked = false;        // the deposit was used up and the port locked; stays until unlocked

    bool operator==(const PrepaidCall&) const = default;
};

// What the port monitor's core shows. The window (TFrmPortMgr with its tiles) and k4200-link
// each implement it; the core calls it on the thread that drives it (the GUI thread), never
// from the listener thread.
class CMonitorView {
public:
    virtual ~CMonitorView() = default;

    // The phones were (re)loaded: one tile per phone of the core's Phones(), in phone id order.
    virtual void PhonesChanged() {}
    // A port's state (hook, lock, picture) changed.
    virtual void PortStateChanged(int /*phoneId*/, const PortState& /*state*/) {}
    // A call is in progress on the phone, with its running duration and fee (the tile turns lime).
    virtual void ActiveCall(int /*phoneId*/, const CallTicket& /*ticket*/) {}
    // A call of the phone ended and was kept (DisplayTicket): the tile turns red, reloads its unpaid
    // tickets and the charge sound rings; an open settlement window of the phone appends the row.
    virtual void TicketEnded(int /*phoneId*/, const CallTicket& /*ticket*/) {}
    // The phone's unpaid tickets changed otherwise (a cut-off ticket was deleted or made normal).
    virtual void UnpaidChanged(int /*phoneId*/) {}
    // What the prepaid guard knows of the booth changed: a running call's time left, its warning,
    // the lock when the deposit ran out, or the end of all that (guarded and locked false).
    virtual void PrepaidChanged(int /*phoneId*/, const PrepaidCall& /*call*/) {}
    // The warning list changed (Warnings() holds it, newest first).
    virtual void WarningsChanged() {}
    // Every event as it is handled, with the box name it concerns (k4200-link prints them).
    virtual void EventHandled(const PortEvent& /*event*/, const std::string& /*boxName*/) {}
    // A message for the operator that the design shows in a box (ShowInfo/ShowError).
    virtual void Message(const std::string& /*text*/) {}
};
