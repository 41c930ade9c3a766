/*
 * Wraps the socket calls the link needs for IPv4: parsing and printing addresses, opening bound
 * UDP and listening TCP sockets, finding the local source address, and sending a buffer in full.
 * Each opener reports failure as -1, with errno copied out through Fail, which also closes any
 * half-made socket.
 */
#include "portwire/netutil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in MakeAddress(std::uint32_t ip, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ip;
    address.sin_port = htons(port);
    return address;
}

// Reads errno before close, which may change it.
int Fail(int fd, int& error) {
    error = errno;
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace

std::optional<std::uint32_t> ParseDottedIp(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    in_addr address{};
    // inet_pton gives 1 only for a complete dotted address; anything else, such as a host name,
    // yields none.
    if (inet_pton(AF_INET, text, &address) != 1) return std::nullopt;
    return address.s_addr;
}

std::string IpText(std::uint32_t ipNetworkOrder) {
    in_addr address{};
    address.s_addr = ipNetworkOrder;
    char text[INET_ADDRSTRLEN] = {};
    // INET_ADDRSTRLEN fits the longest dotted address, 15 characters and a NUL.
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

int OpenUdpSocket(std::uint32_t ipNetworkOrder, std::uint16_t port, bool allowBroadcast, bool shareAddress,
                  int& error) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(fd, error);
    const int on = 1;
    if (allowBroadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
        return Fail(fd, error);
    if (shareAddress && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
        return Fail(fd, error);
    const sockaddr_in address = MakeAddress(ipNetworkOrder, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return Fail(fd, error);
    // error is cleared on success, so callers can read it either way.
    error = 0;
    return fd;
}

int OpenTcpListener(std::uint32_t ipNetworkOrder, std::uint16_t port, int backlog, int& error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(fd, error);
    // Lets a restarted program listen again at once while old links linger in TIME_WAIT; it does
    // not let two listeners share the port.
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) return Fail(fd, error);
    const sockaddr_in address = MakeAddress(ipNetworkOrder, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return Fail(fd, error);
    if (listen(fd, backlog) != 0) return Fail(fd, error);
    error = 0;
    return fd;
}

std::uint32_t LocalAddressToward(std::uint32_t peerIpNetworkOrder) {
    // Connecting a datagram socket sends nothing; it only picks the route and its source address.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        const sockaddr_in peer = MakeAddress(peerIpNetworkOrder, 9);
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        const bool found = connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0 &&
                           getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                           local.sin_addr.s_addr != 0;
        close(fd);
        if (found) return local.sin_addr.s_addr;
    }
    char host[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the name stays NUL-terminated even when truncated.
    if (gethostname(host, sizeof(host) - 1) != 0) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return 0;
    // Only the first address getaddrinfo lists is used; it is copied out before the list is freed.
    const std::uint32_t first = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return first;
}

int SendAll(int fd, std::span<const std::uint8_t> bytes, int maxCalls, std::chrono::milliseconds stallLimit) {
    std::size_t sent = 0;
    // Every pass counts against maxCalls, an interrupted send or a wait for room as well; e.g.
    // with maxCalls 2 and a full buffer there is one send, one wait and one more send, then
    // ETIMEDOUT if bytes remain.
    for (int call = 0; call < maxCalls && sent < bytes.size(); ++call) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Only a full buffer leads to waiting; any other error ends the send at once and is
        // returned.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        pollfd waitFor{fd, POLLOUT, 0};
        const int ready = poll(&waitFor, 1, static_cast<int>(stallLimit.count()));
        // A socket still without room after stallLimit is reported as ETIMEDOUT.
        if (ready == 0) return ETIMEDOUT;
        if (ready < 0 && errno != EINTR) return errno;
    }
    return sent == bytes.size() ? 0 : ETIMEDOUT;
}

// Sets fd to -1, so a second call or a later check for fd >= 0 sees it closed.
void CloseSocket(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}
