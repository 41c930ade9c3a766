/*
 * Builds one PortEvent per kind, copying names into its name field and tickets or frame bodies
 * into checked copies, then appends it under the receive mutex and raises a signal flag. Drain
 * swaps the whole list out under the lock and runs the handler unlocked. WaitForData blocks on the
 * flag like an auto-reset event. A push that cannot allocate returns false and leaves both the
 * list and the flag unchanged.
 */
#include "link/ceventqueue.h"

#include <new>
#include <utility>

namespace {

PortEvent Fresh(PortEventKind kind) {
    PortEvent event;
    event.kind = kind;
    return event;
}

PortEvent Named(PortEventKind kind, std::string_view eiaName) {
    PortEvent event = Fresh(kind);
    SetFieldText(event.eia_name, eiaName);
    return event;
}

}  // namespace

bool CEventQueue::Push(PortEvent&& event) {
    // Only bad_alloc is caught. push_back leaves the vector unchanged when it fails, and the flag
    // is then not set.
    try {
        std::lock_guard<std::mutex> lock(receiveMutex_);
        events_.push_back(std::move(event));
        // The flag is set under the same lock the waiter checks it with, so a wait cannot miss it
        // between its check and its sleep.
        dataSignalled_ = true;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The waiter is notified after the lock is released, so it does not wake only to block on the
    // mutex.
    receivedData_.notify_one();
    return true;
}

bool CEventQueue::PushEiaFound(std::string_view eiaName, std::int16_t connNo, std::uint8_t middleFrame) {
    PortEvent event = Named(PortEventKind::EiaFound, eiaName);
    event.conn_no = connNo;
    event.middle_frame = middleFrame;
    return Push(std::move(event));
}

bool CEventQueue::PushEiaConnected(std::int16_t connNo, std::string_view eiaName, std::uint8_t middleFrame) {
    PortEvent event = Named(PortEventKind::EiaConnected, eiaName);
    event.conn_no = connNo;
    event.middle_frame = middleFrame;
    return Push(std::move(event));
}

bool CEventQueue::PushEiaBroken(std::string_view eiaName) {
    return Push(Named(PortEventKind::EiaBroken, eiaName));
}

bool CEventQueue::PushTicket(PortEventKind kind, std::int16_t connNo, const CallTicket& ticket) {
    PortEvent event = Fresh(kind);
    event.conn_no = connNo;
    // An empty CheckedCopy result means the copy failed; the event is dropped rather than queued
    // without its ticket.
    event.ticket = CheckedCopy(ticket);
    if (!event.ticket) return false;
    return Push(std::move(event));
}

bool CEventQueue::PushCallStart(std::int16_t connNo, const CallTicket& ticket) {
    return PushTicket(PortEventKind::CallStart, connNo, ticket);
}

bool CEventQueue::PushCallMiddle(std::int16_t connNo, const CallTicket& ticket) {
    return PushTicket(PortEventKind::CallMiddle, connNo, ticket);
}

bool CEventQueue::PushCallEnd(std::int16_t connNo, const CallTicket& ticket) {
    return PushTicket(PortEventKind::CallEnd, connNo, ticket);
}

bool CEventQueue::PushEiaState(std::string_view eiaName, int state) {
    PortEvent event = Named(PortEventKind::EiaState, eiaName);
    event.eia_state = state;
    return Push(std::move(event));
}

bool CEventQueue::PushLockAnswer(std::string_view eiaName, int lockKind, std::uint8_t port,
                                 std::uint8_t resultFlag) {
    PortEvent event = Named(PortEventKind::LockAnswer, eiaName);
    event.lock_kind = lockKind;
    event.port = port;
    event.result_flag = resultFlag;
    return Push(std::move(event));
}

bool CEventQueue::PushPortStatus(std::string_view eiaName, const CommFramePortStatus& report) {
    PortEvent event = Named(PortEventKind::PortStatus, eiaName);
    event.port_status = CheckedCopy(report);
    if (!event.port_status) return false;
    return Push(std::move(event));
}

bool CEventQueue::PushLockResult(std::string_view eiaName, const CommFrameEiaLockResult& result) {
    PortEvent event = Named(PortEventKind::LockResult, eiaName);
    event.lock_result = CheckedCopy(result);
    if (!event.lock_result) return false;
    return Push(std::move(event));
}

bool CEventQueue::PushMiddleFrameTimeout(int phoneId) {
    PortEvent event = Fresh(PortEventKind::MiddleFrameTimeout);
    event.phone_id = phoneId;
    return Push(std::move(event));
}

std::size_t CEventQueue::Drain(const Handler& handler) {
    std::vector<PortEvent> taken;
    {
        std::lock_guard<std::mutex> lock(receiveMutex_);
        // Swapping takes every record at once and leaves events_ empty, so pushes made while
        // handlers run go to the next drain and never wait for a handler.
        taken.swap(events_);
        // Clearing the flag here means a wait after this drain blocks until a new push arrives.
        dataSignalled_ = false;
    }
    for (PortEvent& event : taken) {
        handler(event);
        event = PortEvent();  // frees its copies now, not after the whole batch
    }
    // taken still holds the emptied records, so its size is the handled count.
    return taken.size();
}

bool CEventQueue::WaitForData(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(receiveMutex_);
    // The predicate covers spurious wakeups, and a flag already set makes the wait return true at
    // once.
    if (!receivedData_.wait_for(lock, timeout, [this] { return dataSignalled_; })) return false;
    // Only the signal is consumed; the events stay queued until Drain takes them.
    dataSignalled_ = false;
    return true;
}

std::size_t CEventQueue::Pending() const {
    std::lock_guard<std::mutex> lock(receiveMutex_);
    return events_.size();
}
