/*
 * Runs each module as an ACE task with two threads that share one message queue and a private
 * reactor. Startup activates both threads: the first to enter svc runs the reactor, and the second
 * drains the queue. Messages travel as raw CModuleMsg pointers copied into message blocks, so
 * ownership passes with the pointer, and whoever takes a block out deletes the message. Timers are
 * scheduled with the timer manager, and each expiry comes back as a timer message, so ticks reach
 * OnTimer on the message thread. Shutdown posts a quit message, ends the reactor loop and joins
 * both threads.
 */
#include "fetch/module/cmodule.h"

#include "fetch/module/ctimermanager.h"
#include "fetch/module/moduleids.h"
#include "fetch/util/fetchoutput.h"

#include <ace/Reactor.h>
#include <ace/Select_Reactor.h>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// Water marks count bytes, and each queued block holds one pointer. On a 64-bit build, 16384 bytes
// is 2048 messages before the queue reads as full.
constexpr std::size_t kInitialWaterMark = 16384;
}

CModule::CModule() {
    msg_queue()->high_water_mark(kInitialWaterMark);
    msg_queue()->low_water_mark(kInitialWaterMark);
}

CModule::~CModule() {
    // Messages still queued belong to this module.
    ACE_Message_Block* block = nullptr;
    ACE_Time_Value now(ACE_Time_Value::zero);
    // A zero timeout makes dequeue_head return -1 at once on an empty queue, so this drains
    // without blocking. Each block carries only the pointer, so the message is deleted here and
    // the block is released separately.
    while (msg_queue()->dequeue_head(block, &now) >= 0 && block != nullptr) {
        CModuleMsg* msg = nullptr;
        std::memcpy(&msg, block->rd_ptr(), sizeof(msg));
        delete msg;
        block->release();
        block = nullptr;
    }
    // The reactor was built with its delete flag set, so deleting it also frees the select reactor
    // it owns.
    delete moduleReactor_;
}

const char* CModule::OwnName() const {
    return moduleids::OwnName(ModuleId());
}

bool CModule::Startup() {
    // Created once and kept across later Startup calls; only the destructor frees it.
    if (moduleReactor_ == nullptr) moduleReactor_ = new ACE_Reactor(new ACE_Select_Reactor, true);
    // Reset so that the first thread of this activation is again the one that runs the reactor.
    threadsEntered_ = 0;
    if (activate(THR_NEW_LWP | THR_JOINABLE, 2) != 0) {
        FETCH_ASSERT(false);
        return false;
    }
    started_ = true;
    FetchTrace("%s Started.", OwnName());
    return true;
}

void CModule::Shutdown() {
    if (!started_) return;
    // The quit message queues behind pending messages, so those are handled first. The reactor
    // loop is ended from here, and wait joins both threads.
    Post(new CModuleMsg(CModuleMsg::kQuit, moduleids::kSelf, moduleids::kSelf));
    moduleReactor_->end_reactor_event_loop();
    wait();
    started_ = false;
    FetchTrace("%s has shutdown.", OwnName());
}

std::size_t CModule::QueuedMessages() {
    return msg_queue()->message_count();
}

bool CModule::Post(CModuleMsg* msg) {
    // The block stores the pointer value, not the message, so its length is the size of one
    // pointer.
    auto* block = new ACE_Message_Block(sizeof(msg));
    std::memcpy(block->wr_ptr(), &msg, sizeof(msg));
    block->wr_ptr(sizeof(msg));
    // An ACE queue that is full makes putq block, so the marks grow instead: 16384 becomes 32768,
    // then 65536.
    if (msg_queue()->is_full()) {
        FETCH_ASSERT(false);
        FetchLog("mq full mqcounter=%d,msg->type=%d,(%s -> %s)",
                 static_cast<int>(msg_queue()->message_count()), msg->type, moduleids::TracingName(msg->from),
                 OwnName());
        msg_queue()->high_water_mark(msg_queue()->high_water_mark() * 2);
        msg_queue()->low_water_mark(msg_queue()->low_water_mark() * 2);
    }
    // Post deletes the message itself on failure, so a caller never keeps a message it passed in.
    if (putq(block) < 0) {
        FETCH_ASSERT(false);
        block->release();
        delete msg;
        return false;
    }
    return true;
}

long CModule::ScheduleTimer(unsigned periodMs, const void* act) {
    // Ids are recorded so that the message thread can cancel them all when it exits.
    long id = CTimerManager::Instance().Schedule(this, act, periodMs);
    if (id >= 0) {
        ACE_Guard<ACE_Recursive_Thread_Mutex> guard(stateLock_);
        timers_.push_back(id);
    }
    return id;
}

void CModule::CancelTimer(long id) {
    CTimerManager::Instance().Cancel(id);
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(stateLock_);
    // Removes every copy of the id; an id not in the list leaves the list unchanged.
    timers_.erase(std::remove(timers_.begin(), timers_.end(), id), timers_.end());
}

void CModule::CancelAllTimers() {
    std::vector<long> timers;
    {
        ACE_Guard<ACE_Recursive_Thread_Mutex> guard(stateLock_);
        // The list is emptied under the lock, and Cancel then runs without holding it.
        timers.swap(timers_);
    }
    for (long id : timers) CTimerManager::Instance().Cancel(id);
}

int CModule::handle_timeout(const ACE_Time_Value&, const void* act) {
    // Runs on the timer manager's thread; posting moves the tick to this module's message thread.
    auto* msg = new CModuleMsg(CModuleMsg::kTimer, ModuleId(), ModuleId());
    msg->act = act;
    Post(msg);
    // Returning 0 keeps the periodic timer scheduled.
    return 0;
}

int CModule::svc() {
    // fetch_add returns the previous count: 0 for the first thread, 1 for the second.
    if (threadsEntered_.fetch_add(1) == 0) {
        RunReactor();
    } else {
        RunMessages();
    }
    return 0;
}

void CModule::RunReactor() {
    // A false result ends only the reactor thread; the message thread keeps running.
    if (!RegisterHandles()) return;
    moduleReactor_->owner(ACE_Thread::self());
    moduleReactor_->run_reactor_event_loop();
}

void CModule::RunMessages() {
    for (;;) {
        ACE_Message_Block* block = nullptr;
        // getq blocks until a block arrives; a negative result ends the loop.
        if (getq(block) < 0) break;
        CModuleMsg* raw = nullptr;
        std::memcpy(&raw, block->rd_ptr(), sizeof(raw));
        // The block is released as soon as the pointer is copied out. The unique_ptr then deletes
        // each message after handling, the quit message included.
        block->release();
        std::unique_ptr<CModuleMsg> msg(raw);
        if (msg->type == CModuleMsg::kQuit) break;
        if (msg->type == CModuleMsg::kTimer) {
            OnTimer(msg->act);
        } else {
            DefaultMsgProc(*msg);
        }
    }
    // Timers are cancelled as the loop ends, so no more ticks fill a queue that nobody reads.
    CancelAllTimers();
}

void CModule::OnTimer(const void*) {}

void CModule::DefaultMsgProc(CModuleMsg& msg) {
    FetchTrace("%s Unprocessed Message, From : %d, To : %d,Type : %d,Len : %d.", OwnName(),
               static_cast<int>(msg.from), static_cast<int>(msg.to), msg.type,
               static_cast<int>(msg.data.size()));
}
