#include "portwire/sendqueue.h"

#include <cerrno>
#include <sys/socket.h>

namespace {
// Sent bytes are dropped from the front once they are this many and outnumber those held.
constexpr std::size_t kCompactAfter = 16 * 1024;
}  // namespace

bool SendQueue::Append(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (bytes.size() > limit_ - Size()) return false;
    if (Empty()) {
        Clear();
        lastProgress_ = now;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
}

int SendQueue::Flush(int fd, Clock::time_point now) {
    while (!Empty()) {
        const ssize_t n = send(fd, bytes_.data() + head_, Size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            head_ += static_cast<std::size_t>(n);
            lastProgress_ = now;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        break;
    }
    if (Empty()) {
        Clear();
    } else if (head_ >= kCompactAfter && head_ > Size()) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    return 0;
}

void SendQueue::Clear() {
    // A queue that once grew large gives its memory back when it empties.
    if (bytes_.capacity() > 4 * kCompactAfter) {
        bytes_ = {};
    } else {
        bytes_.clear();
    }
    head_ = 0;
}
