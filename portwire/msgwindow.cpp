#include "msgwindow.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
std::atomic<unsigned> g_windowCount{0};
}

MsgWindow::~MsgWindow() {
    if (fd_ >= 0) close(fd_);
}

bool MsgWindow::Create() {
    if (fd_ >= 0) return true;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Trace lines block at most 5 seconds on a viewer that does not read.
    const timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    std::string name = kMessageWindowName;
    LocalAddress address = AbstractAddress(name);
    bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0;
    if (!bound && errno == EADDRINUSE) {
        name += "-" + std::to_string(getpid()) + "-" + std::to_string(++g_windowCount);
        address = AbstractAddress(name);
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0;
    }
    if (!bound) {
        close(fd);
        return false;
    }
    fd_ = fd;
    name_ = name;
    return true;
}

std::optional<WindowMessage> MsgWindow::Receive() {
    std::uint8_t buffer[kWindowMessageHeader + kWindowMessageMaxText];
    while (fd_ >= 0) {
        const ssize_t n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n < 0) return std::nullopt;
        if (auto message = DecodeWindowMessage({buffer, static_cast<std::size_t>(n)})) return message;
    }
    return std::nullopt;
}
