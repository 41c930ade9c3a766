#pragma once

#include "windowmessage.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// The link's trace output. Lines go only to an outside viewer (the socket "PortwireTraceWindow" or
// the one named by message 1125), never to a file: the link is a library inside the host, whose
// own trace is the host's business. Without a viewer a line costs one flag test.
class LinkTrace {
public:
    static constexpr unsigned kLogLines = 1;  // bit 0: the link's own lines
    static constexpr unsigned kBoxTexts = 2;  // bit 1: the boxes' own trace texts
    static constexpr std::size_t kMessageLimit = 480;
    static constexpr std::size_t kLineLimit = 511;

    LinkTrace() = default;
    LinkTrace(const LinkTrace&) = delete;
    LinkTrace& operator=(const LinkTrace&) = delete;

    // Lines are sent from this socket (the message window), so the viewer sees who sends them.
    void SetSender(int fd);
    // Looks for a running viewer under the fixed name; when there is one it becomes the trace
    // window and the link's own lines are switched on.
    bool FindViewer();
    void SetViewer(std::string_view name);
    void ForgetViewer();
    void SetFlag(unsigned bit, bool on);
    unsigned Flags() const { return flags_.load(std::memory_order_relaxed); }
    bool Wants(unsigned bit) const {
        return (Flags() & bit) != 0 && hasViewer_.load(std::memory_order_relaxed);
    }

    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void BoxText(std::string_view text);

    // "[dd-hh:mm:ss:mmm]:" and the message, from the UTC clock, as the viewer receives it.
    static std::string Stamped(std::string_view message);

private:
    void Deliver(std::string_view message);

    std::mutex lock_;        // guards viewer_ and serialises the sends
    int sender_ = -1;        // guarded by lock_; owned by the message window
    LocalAddress viewer_{};  // guarded by lock_
    std::atomic<bool> hasViewer_{false};
    std::atomic<unsigned> flags_{0};
};
