#pragma once

#include "fetch/module/cmodulemsg.h"

#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Task.h>
#include <atomic>
#include <cstdint>
#include <vector>

class ACE_Reactor;

// An active module: a message queue, a reactor of its own and two threads. The first thread to
// start runs the reactor (sockets, links); the other runs the message loop (timer ticks and
// every other message). Timers are periodic and arrive as type-1 messages whose act tells them
// apart.
class CModule : public ACE_Task<ACE_MT_SYNCH> {
public:
    CModule();
    ~CModule() override;

    virtual std::uint32_t ModuleId() const = 0;
    const char* OwnName() const;

    // Creates the reactor and starts both threads; false (with an assertion line) on failure.
    virtual bool Startup();
    // Posts the quit message, ends the reactor loop and waits for both threads.
    virtual void Shutdown();

    // Takes the message. A full queue never blocks or drops: the water marks double.
    bool Post(CModuleMsg* msg);
    // A periodic timer of periodMs; act names it in OnTimer. Returns the timer id, -1 on failure.
    long ScheduleTimer(unsigned periodMs, const void* act);
    void CancelTimer(long id);

    ACE_Reactor* Reactor() const { return moduleReactor_; }
    // Messages waiting in the queue.
    std::size_t QueuedMessages();

    // The timer manager's expiry: posts a timer tick for the message thread.
    int handle_timeout(const ACE_Time_Value& current, const void* act) override;
    int svc() override;

protected:
    virtual void OnTimer(const void* act);
    virtual void DefaultMsgProc(CModuleMsg& msg);
    // Called in the reactor thread before its loop runs; false ends that thread.
    virtual bool RegisterHandles() { return true; }

    ACE_Recursive_Thread_Mutex stateLock_;  // the module's own state, shared by its two threads

private:
    void RunReactor();
    void RunMessages();
    void CancelAllTimers();

    ACE_Reactor* moduleReactor_ = nullptr;
    std::atomic<int> threadsEntered_{0};
    std::vector<long> timers_;  // guarded by stateLock_
    bool started_ = false;
};
