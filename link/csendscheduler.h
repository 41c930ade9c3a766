#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Sends frames that must wait: the second port status query 300 ms after a domain-name answer,
// the single-port commands of a whole-box lock 100 ms apart. Its own thread keeps those pauses,
// so neither the link loop (which also answers every other box's bills) nor the screen ever
// sleeps for them.
//
// Frames for one connection keep the order they were scheduled in, each at least its pause
// after the one before it on that connection was sent; connections do not wait for each other.
// The pause counts from the send that really happened, not from the time it was planned for: a
// thread that woke late for one frame must not shorten the pause the box gets before the next.
class CSendScheduler {
public:
    using Frame = std::vector<std::uint8_t>;
    using SendFunction = std::function<void(std::int16_t connNo, const Frame& frame)>;

    explicit CSendScheduler(SendFunction send);
    // Drops what has not been sent yet and ends the thread.
    ~CSendScheduler();
    CSendScheduler(const CSendScheduler&) = delete;
    CSendScheduler& operator=(const CSendScheduler&) = delete;

    // Sends the frame pause after now or pause after the frame before it on that connection
    // was sent, whichever comes later.
    void Schedule(std::int16_t connNo, Frame frame, std::chrono::milliseconds pause);
    // Frames scheduled and not yet sent.
    std::size_t Pending() const;
    // Drops what is waiting for the connection (its link is gone).
    void Forget(std::int16_t connNo);

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Frame frame;
        Clock::time_point earliest;  // the time of scheduling plus the pause
        std::chrono::milliseconds pause;
        std::uint64_t order;  // frames of several connections due at once go in scheduling order
    };
    // The frames waiting for one connection, and when its last frame was sent.
    struct Link {
        std::deque<Item> waiting;
        Clock::time_point lastSent;
        bool sentBefore = false;
    };

    void Run();
    // When the first waiting frame of the link may go.
    static Clock::time_point Due(const Link& link);

    SendFunction send_;
    mutable std::mutex lock_;  // guards every member below
    std::condition_variable wake_;
    std::map<std::int16_t, Link> links_;
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    bool sending_ = false;
    std::thread thread_;
};
