#include "portwire/linktrace.h"

#include "portwire/localpeer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

LinkTrace::~LinkTrace() {
    ForgetViewer();
}

bool LinkTrace::FindViewer() {
    if (!SetViewer(kTraceWindowName)) return false;
    SetFlag(kLogLines, true);
    return true;
}

bool LinkTrace::SetViewer(std::string_view name) {
    const LocalAddress address = AbstractAddress(name);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Trace lines block at most 5 seconds on a viewer that does not read.
    const timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    // Connecting succeeds only while someone is bound to the name, and ties this socket to that
    // socket; asked afterwards, the name's owner is that socket's, or the connection is dead.
    const bool ours = connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0 &&
                      AbstractSocketOwner(name) == getuid();
    if (!ours) {
        close(fd);
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (viewer_ >= 0) close(viewer_);
    viewer_ = fd;
    hasViewer_.store(true);
    return true;
}

void LinkTrace::ForgetViewer() {
    std::lock_guard<std::mutex> guard(lock_);
    hasViewer_.store(false);
    if (viewer_ >= 0) close(viewer_);
    viewer_ = -1;
}

void LinkTrace::SetFlag(unsigned bit, bool on) {
    if (on) {
        flags_.fetch_or(bit);
    } else {
        flags_.fetch_and(~bit);
    }
}

void LinkTrace::Line(const char* format, ...) {
    if (!Wants(kLogLines)) return;
    char message[kMessageLimit + 1] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    Deliver(message);
}

void LinkTrace::BoxText(std::string_view text) {
    if (!Wants(kBoxTexts)) return;
    Deliver(text.substr(0, kMessageLimit));
}

std::string LinkTrace::Stamped(std::string_view message) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char line[kLineLimit + 1] = {};
    snprintf(line, sizeof(line), "[%02u-%02u:%02u:%02u:%03u]:%.*s", static_cast<unsigned>(utc.tm_mday),
             static_cast<unsigned>(utc.tm_hour), static_cast<unsigned>(utc.tm_min),
             static_cast<unsigned>(utc.tm_sec), static_cast<unsigned>(now.tv_nsec / 1000000),
             static_cast<int>(message.size()), message.data());
    return line;
}

void LinkTrace::Deliver(std::string_view message) {
    const std::vector<std::uint8_t> datagram = EncodeCopyData(Stamped(message));
    std::lock_guard<std::mutex> guard(lock_);
    if (!hasViewer_.load() || viewer_ < 0) return;
    // A viewer that is gone or stuck for the send time-out is forgotten.
    if (send(viewer_, datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0) {
        hasViewer_.store(false);
        close(viewer_);
        viewer_ = -1;
    }
}
