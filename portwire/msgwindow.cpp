/*
 * Opens the link's message socket under an abstract name and hands out decoded messages together
 * with their sender. Create must succeed before Receive returns anything; the credential option is
 * set before binding, so every message received can carry its sender.
 */
#include "portwire/msgwindow.h"

#include "portwire/localpeer.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/socket.h>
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
    // Without the senders' credentials no message could be trusted.
    if (!PassCredentials(fd)) {
        close(fd);
        return false;
    }
    std::string name = kMessageWindowName;
    LocalAddress address = AbstractAddress(name);
    bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0;
    if (!bound && errno == EADDRINUSE) {
        // When the base name is taken, a suffix of process id and a per-process counter gives,
        // say, name-1234-1 and then name-1234-2 for a second socket in the same process.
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

std::optional<MsgWindow::Incoming> MsgWindow::Receive() {
    std::uint8_t buffer[kWindowMessageHeader + kWindowMessageMaxText];
    while (fd_ >= 0) {
        const auto datagram = ReceiveLocalDatagram(fd_, buffer);
        if (!datagram) return std::nullopt;
        if (auto message = DecodeWindowMessage({buffer, datagram->size})) {
            // The message is returned whoever sent it; the caller decides by fromThisUser.
            return Incoming{std::move(*message), datagram->senderUid, datagram->FromThisUser()};
        }
    }
    return std::nullopt;
}
