#pragma once

#include "portwire/windowmessage.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>

// The link's trace output. Lines go only to an outside viewer (the socket "PortwireTraceWindow" or
// the one named by message 1125), never to a file: the link is a library inside the host, whose
// own trace is the host's business. Without a viewer a line costs one flag test.
//
// Lines carry dialled numbers, so a viewer is taken only when this user owns its socket, and the
// lines then go on a socket connected to that very socket: if the viewer goes, whoever takes its
// name next gets nothing.
class LinkTrace {
public:
    static constexpr unsigned kLogLines = 1;  // bit 0: the link's own lines
    static constexpr unsigned kBoxTexts = 2;  // bit 1: the boxes' own trace texts
    static constexpr std::size_t kMessageLimit = 480;
    static constexpr std::size_t kLineLimit = 511;

    LinkTrace() = default;
    ~LinkTrace();
    LinkTrace(const LinkTrace&) = delete;
    LinkTrace& operator=(const LinkTrace&) = delete;

    // Looks for a running viewer of this user under the fixed name; when there is one it becomes
    // the trace window and the link's own lines are switched on.
    bool FindViewer();
    // Makes the socket bound to name the trace window; false, keeping the viewer there was, when
    // no socket has the name or another user owns it.
    bool SetViewer(std::string_view name);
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

    std::mutex lock_;  // guards viewer_ and serialises the sends
    int viewer_ = -1;  // connected to the viewer's socket
    std::atomic<bool> hasViewer_{false};
    std::atomic<unsigned> flags_{0};
};
