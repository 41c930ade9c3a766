/*
 * One process-wide task runs a private select reactor on a single thread. Modules are its timer
 * handlers, so every expiry calls a module's handle_timeout on this thread. running_ makes
 * repeated Start or Stop calls do nothing. Start resets the event loop, so a stopped manager can
 * run again.
 */
#include "fetch/module/ctimermanager.h"

#include "fetch/module/cmodule.h"
#include "fetch/util/fetchoutput.h"

#include <ace/Log_Msg.h>
#include <ace/Reactor.h>
#include <ace/Select_Reactor.h>

CTimerManager& CTimerManager::Instance() {
    static CTimerManager manager;
    return manager;
}

CTimerManager::CTimerManager() : reactor_(new ACE_Reactor(new ACE_Select_Reactor, true)) {}

CTimerManager::~CTimerManager() {
    Stop();
    delete reactor_;
}

bool CTimerManager::Start() {
    if (running_.exchange(true)) return true;
    // Without this reset, a loop that Stop ended would return at once after a restart.
    reactor_->reset_reactor_event_loop();
    if (activate(THR_NEW_LWP | THR_JOINABLE, 1) != 0) {
        running_ = false;
        FETCH_ASSERT(false);
        return false;
    }
    return true;
}

void CTimerManager::Stop() {
    if (!running_.exchange(false)) return;
    reactor_->end_reactor_event_loop();
    wait();
}

int CTimerManager::svc() {
    ACE_DEBUG((LM_DEBUG, ACE_TEXT("(%t) TIMER MANAGER startup. \n")));
    reactor_->owner(ACE_Thread::self());
    reactor_->run_reactor_event_loop();
    ACE_DEBUG((LM_DEBUG, ACE_TEXT("(%t)  TIMER MANAGER closed down. \n")));
    return 0;
}

long CTimerManager::Schedule(CModule* module, const void* act, unsigned periodMs) {
    // Splits the milliseconds for ACE_Time_Value: 1500 gives 1 second and 500000 microseconds.
    const ACE_Time_Value period(periodMs / 1000, static_cast<suseconds_t>((periodMs % 1000) * 1000));
    // The first expiry comes one period after scheduling, then one comes every period.
    long id = reactor_->schedule_timer(module, act, period, period);
    FETCH_ASSERT(id >= 0);
    return id;
}

void CTimerManager::Cancel(long id) {
    // Taking the reactor's token waits for an expiry being dispatched, so no tick reaches a module
    // after its timer is gone.
    reactor_->cancel_timer(id, nullptr, 1);
}
