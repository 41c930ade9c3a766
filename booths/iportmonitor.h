#pragma once

#include "booths/boothstate.h"
#include "booths/ilocktarget.h"
#include "booths/isitemonitor.h"
#include "frames/callticket.h"
#include "tariff/crate.h"
#include "tariff/tariffreload.h"

#include <deque>
#include <string>
#include <vector>

// What the windows use of the port monitor's core (CPortMonitor). The windows hold the core
// through this, so that they can be built and shown without boxes, an agent or a link.
class IPortMonitor : public ILockTarget, public ISiteMonitor {
public:
    // Full reload of boxes and phones; false when the database could not be read.
    virtual bool InitData() = 0;

    // The three timers of the port monitor window.
    virtual void DrainEvents() = 0;
    virtual void Tick() = 0;
    virtual void LookForMissingBoxes() = 0;

    virtual bool IsOnline(const std::string& eiaName) const = 0;

    // How many addresses this computer has while none is chosen for the link to the boxes (the
    // owner chooses one in the configuration tool); 0 when one is chosen.
    virtual std::size_t UnchosenLinkAddresses() const { return 0; }

    // Prices call with the tariff engine that rates the link's calls, as the counter would charge
    // it; false when there is no engine (nothing was rated).
    virtual bool QuoteCall(const CallTicket& call, CallTicket& rated, CRate::RatingDetail& detail) const {
        (void)call, (void)rated, (void)detail;
        return false;
    }

    // The ticket clock setting changed: tickets get this computer's clock (true) or the boxes'
    // own. A core without an agent has nothing to set.
    virtual void SetSysDateTime(bool usePcClock) { (void)usePcClock; }

    // The running agent exports the tariff tables anew and switches rating to them in the
    // background; done is told the outcome, on whatever thread did the work. A core without an
    // agent has no engine to switch.
    virtual void ReloadTariffs(TariffReloadDone done) {
        TariffReloadResult none;
        none.reason = "计费引擎没有运行";
        if (done) done(none);
    }

    // The prepaid guard's switch and warning time; a core without calls guards nothing.
    virtual void SetPrepaidGuard(const PrepaidGuard& guard) { (void)guard; }

    // Warnings, newest first.
    virtual void Warning(const std::string& text, bool insert = true) = 0;
    virtual void ClearWarnings() = 0;
    virtual const std::deque<std::string>& Warnings() const = 0;

    // Phones in phone id order, their port states, and the calls in progress.
    virtual const std::vector<PhoneRow>& Phones() const = 0;
    virtual const PortState* StateOf(int phoneId) const = 0;
    virtual const std::vector<CallTicket>& Pool() const = 0;
};
