#include "csendscheduler.h"

#include "crashreport.h"

CSendScheduler::CSendScheduler(SendFunction send) : send_(std::move(send)), thread_([this] { Run(); }) {}

CSendScheduler::~CSendScheduler() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        due_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CSendScheduler::Schedule(std::int16_t connNo, Frame frame, std::chrono::milliseconds pause) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        Clock::time_point at = Clock::now();
        if (const auto last = lastDue_.find(connNo); last != lastDue_.end() && last->second > at) at = last->second;
        at += pause;
        lastDue_[connNo] = at;
        // Equal times keep their insertion order in a multimap.
        due_.emplace(at, Item{connNo, std::move(frame)});
    }
    wake_.notify_all();
}

std::size_t CSendScheduler::Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return due_.size() + (sending_ ? 1 : 0);
}

void CSendScheduler::Forget(std::int16_t connNo) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = due_.begin(); it != due_.end();) {
        it = it->second.connNo == connNo ? due_.erase(it) : std::next(it);
    }
    lastDue_.erase(connNo);
}

void CSendScheduler::Run() {
    InstallThreadCrashStack();
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        if (due_.empty()) {
            wake_.wait(guard);
            continue;
        }
        const auto first = due_.begin();
        if (first->first > Clock::now()) {
            // A copy: the wait reads its time again after waking, when the entry may be gone.
            const Clock::time_point due = first->first;
            wake_.wait_until(guard, due);
            continue;
        }
        Item item = std::move(first->second);
        due_.erase(first);
        sending_ = true;
        guard.unlock();
        send_(item.connNo, item.frame);
        guard.lock();
        sending_ = false;
    }
}
