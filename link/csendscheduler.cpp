/*
 * Queues frames per connection and sends them from one worker thread started in the constructor.
 * Run picks the connection whose first frame is due soonest, waits until then, and calls send_
 * with the lock released. It then stamps that connection's lastSent, which Due uses for the next
 * frame's pause. The destructor sets stopping_, drops waiting frames, wakes the thread and joins
 * it.
 */
#include "link/csendscheduler.h"

#include "common/crashreport.h"

// thread_ is declared last, so every other member is initialised before Run starts on it.
CSendScheduler::CSendScheduler(SendFunction send) : send_(std::move(send)), thread_([this] { Run(); }) {}

CSendScheduler::~CSendScheduler() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        links_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CSendScheduler::Schedule(std::int16_t connNo, Frame frame, std::chrono::milliseconds pause) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        // earliest is fixed from the scheduling time, and order breaks ties between connections
        // due at the same instant.
        links_[connNo].waiting.push_back({std::move(frame), Clock::now() + pause, pause, nextOrder_++});
    }
    wake_.notify_all();
}

std::size_t CSendScheduler::Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    // A frame being sent has already left its deque, so it is counted through sending_.
    std::size_t pending = sending_ ? 1 : 0;
    for (const auto& [connNo, link] : links_) pending += link.waiting.size();
    return pending;
}

void CSendScheduler::Forget(std::int16_t connNo) {
    std::lock_guard<std::mutex> guard(lock_);
    links_.erase(connNo);
}

CSendScheduler::Clock::time_point CSendScheduler::Due(const Link& link) {
    const Item& first = link.waiting.front();
    // For example, with a pause of 100 ms scheduled at t=0 (earliest 100) and the last send at
    // t=80, the frame is due at 180, not 100.
    if (link.sentBefore && link.lastSent + first.pause > first.earliest) return link.lastSent + first.pause;
    return first.earliest;
}

void CSendScheduler::Run() {
    InstallThreadCrashStack();
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        // The link whose first frame is due soonest; a few links at most wait at a time.
        auto next = links_.end();
        Clock::time_point at{};
        for (auto it = links_.begin(); it != links_.end(); ++it) {
            if (it->second.waiting.empty()) continue;
            const Clock::time_point due = Due(it->second);
            if (next == links_.end() || due < at ||
                (due == at && it->second.waiting.front().order < next->second.waiting.front().order)) {
                next = it;
                at = due;
            }
        }
        if (next == links_.end()) {
            // Nothing is waiting, so the thread sleeps until Schedule notifies or the destructor
            // stops it.
            wake_.wait(guard);
            continue;
        }
        if (at > Clock::now()) {
            // The links may change while this waits: look again after waking.
            wake_.wait_until(guard, at);
            continue;
        }
        const std::int16_t connNo = next->first;
        Item item = std::move(next->second.waiting.front());
        next->second.waiting.pop_front();
        sending_ = true;
        guard.unlock();
        // The frame is sent without the lock, so Schedule, Forget and Pending are not held up by a
        // slow send.
        send_(connNo, item.frame);
        guard.lock();
        sending_ = false;
        // A link forgotten while its frame went out is not made anew here.
        if (const auto link = links_.find(connNo); link != links_.end()) {
            // lastSent is taken after send_ returns, so the next pause counts from the send
            // itself.
            link->second.lastSent = Clock::now();
            link->second.sentBefore = true;
        }
    }
}
