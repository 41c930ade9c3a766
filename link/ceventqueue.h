#pragma once

#include "frames/callticket.h"
#include "frames/commframe.h"
#include "link/portevent.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

// The events the agent hands from the listener thread to the port monitor on the GUI thread.
// Records keep their arrival order. Pushing never waits for the screen: a drain takes the
// whole list under the lock and runs the handlers after releasing it, so events pushed while
// handlers run (from any thread, the GUI thread included) are handled by the next drain.
class CEventQueue {
public:
    using Handler = std::function<void(PortEvent&)>;

    CEventQueue() = default;
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    // One push per kind; false when the event was dropped because memory was short.
    // Names longer than 49 characters are cut.
    bool PushEiaFound(std::string_view eiaName, std::int16_t connNo, std::uint8_t middleFrame);
    // The name and middle-frame flag are those the link found on the connection, so a link that
    // replaced the box's old one (after whose break the box has no connection) is still the box's.
    bool PushEiaConnected(std::int16_t connNo, std::string_view eiaName = {}, std::uint8_t middleFrame = 0);
    bool PushEiaBroken(std::string_view eiaName);
    bool PushCallStart(std::int16_t connNo, const CallTicket& ticket);
    bool PushCallMiddle(std::int16_t connNo, const CallTicket& ticket);
    bool PushCallEnd(std::int16_t connNo, const CallTicket& ticket);
    bool PushEiaState(std::string_view eiaName, int state);
    bool PushLockAnswer(std::string_view eiaName, int lockKind, std::uint8_t port, std::uint8_t resultFlag);
    bool PushPortStatus(std::string_view eiaName, const CommFramePortStatus& report);
    bool PushLockResult(std::string_view eiaName, const CommFrameEiaLockResult& result);
    bool PushMiddleFrameTimeout(int phoneId);

    // Hands every queued record to the handler in push order, frees each with its copies
    // after its handler returns, and clears the data signal. Returns how many were handled.
    std::size_t Drain(const Handler& handler);

    // Waits until an event was pushed since the last drain or wait, at most for timeout;
    // consumes the signal like an auto-reset event.
    bool WaitForData(std::chrono::milliseconds timeout);

    std::size_t Pending() const;

private:
    bool PushTicket(PortEventKind kind, std::int16_t connNo, const CallTicket& ticket);
    bool Push(PortEvent&& event);

    // "Receive Mutex": guards events_ and dataSignalled_, taken by pushes (listener thread)
    // and drains (GUI thread).
    mutable std::mutex receiveMutex_;
    std::vector<PortEvent> events_;  // guarded by receiveMutex_
    bool dataSignalled_ = false;     // guarded by receiveMutex_; "Reveived Data"
    std::condition_variable receivedData_;
};
