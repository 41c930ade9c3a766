/*
 * Hands one packet from the reactor thread to a waiting transfer under one mutex and condition
 * variable. Arm opens the slot, Offer fills it once, MarkBroken and Stop wake the waiter, and
 * WaitFor disarms it on every return, so an answer offered after the wait ends is refused until
 * the next Arm.
 */
#include "fetch/client/canswerslot.h"

void CAnswerSlot::Arm() {
    std::lock_guard<std::mutex> guard(lock_);
    armed_ = true;
    broken_ = false;
    answer_.reset();
}

bool CAnswerSlot::Offer(CPacket&& answer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!armed_ || answer_) return false;
    answer_ = std::move(answer);
    changed_.notify_all();
    return true;
}

void CAnswerSlot::MarkBroken() {
    std::lock_guard<std::mutex> guard(lock_);
    broken_ = true;
    changed_.notify_all();
}

void CAnswerSlot::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    changed_.notify_all();
}

bool CAnswerSlot::Stopping() {
    std::lock_guard<std::mutex> guard(lock_);
    return stopping_;
}

CAnswerSlot::Wait CAnswerSlot::WaitFor(std::chrono::milliseconds timeout, CPacket* answer) {
    std::unique_lock<std::mutex> guard(lock_);
    const bool woken =
        changed_.wait_for(guard, timeout, [this] { return answer_.has_value() || broken_ || stopping_; });
    armed_ = false;
    // A stop outranks an answer already in the slot; that answer stays until the next Arm.
    if (stopping_) return Wait::Stopped;
    if (answer_) {
        *answer = std::move(*answer_);
        answer_.reset();
        return Wait::Answer;
    }
    if (broken_) return Wait::Broken;
    return woken ? Wait::Broken : Wait::Timeout;
}
