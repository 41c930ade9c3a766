#pragma once

#include "booths/boothstate.h"
#include "frames/callticket.h"

#include <string>

struct PortEvent;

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
