#include "linktrace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

void LinkTrace::SetSender(int fd) {
    std::lock_guard<std::mutex> guard(lock_);
    sender_ = fd;
}

bool LinkTrace::FindViewer() {
    // Connecting a datagram socket to an abstract name succeeds only while someone is bound to it.
    const LocalAddress viewer = AbstractAddress(kTraceWindowName);
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool present =
        connect(probe, reinterpret_cast<const sockaddr*>(&viewer.address), viewer.length) == 0;
    close(probe);
    if (!present) return false;
    SetViewer(kTraceWindowName);
    SetFlag(kLogLines, true);
    return true;
}

void LinkTrace::SetViewer(std::string_view name) {
    std::lock_guard<std::mutex> guard(lock_);
    viewer_ = AbstractAddress(name);
    hasViewer_.store(true);
}

void LinkTrace::ForgetViewer() {
    std::lock_guard<std::mutex> guard(lock_);
    hasViewer_.store(false);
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
    if (!hasViewer_.load() || sender_ < 0) return;
    // The message window's socket carries a 5-second send time-out; a viewer that is gone or
    // stuck for that long is forgotten.
    const ssize_t sent = sendto(sender_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&viewer_.address), viewer_.length);
    if (sent < 0) hasViewer_.store(false);
}
