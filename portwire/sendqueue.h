#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The bytes waiting to go out on one link, in the order they were given. A send never waits for
// the socket: what the socket does not take at once stays here until the loop sees room for it.
// Not thread-safe; the link's mutex guards it.
class SendQueue {
public:
    using Clock = std::chrono::steady_clock;

    // About a hundred of the largest packets. A box takes a few small frames a second, so a link
    // that falls this far behind (beyond the socket's own buffer) is not coming back.
    static constexpr std::size_t kDefaultLimit = 256 * 1024;

    SendQueue() = default;
    explicit SendQueue(std::size_t limit) : limit_(limit) {}

    // Queues bytes behind those held; false, queueing nothing, when they would pass the limit.
    bool Append(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // Sends as much as the socket takes now. 0, or the errno of a send that failed (the bytes stay).
    int Flush(int fd, Clock::time_point now);
    void Clear();

    bool Empty() const { return head_ == bytes_.size(); }
    std::size_t Size() const { return bytes_.size() - head_; }
    // When the bytes held last moved (or began to wait); meaningful only when not empty.
    Clock::time_point LastProgress() const { return lastProgress_; }

private:
    std::size_t limit_ = kDefaultLimit;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;  // bytes_[0, head_) are sent
    Clock::time_point lastProgress_{};
};
