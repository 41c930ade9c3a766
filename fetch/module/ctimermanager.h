#pragma once

#include <ace/Task.h>
#include <atomic>

class ACE_Reactor;
class CModule;

// Periodic timers for every module, on one thread with a reactor of its own. An expiry only
// posts a timer message to the module.
class CTimerManager : public ACE_Task_Base {
public:
    static CTimerManager& Instance();

    bool Start();
    void Stop();
    // A timer with first expiry and interval periodMs; the timer id, or -1.
    long Schedule(CModule* module, const void* act, unsigned periodMs);
    void Cancel(long id);

    int svc() override;

private:
    CTimerManager();
    ~CTimerManager() override;

    ACE_Reactor* reactor_ = nullptr;
    std::atomic<bool> running_{false};
};
