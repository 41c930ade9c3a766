/*
 * Converts IPv4 addresses between host-order integers and dotted text, and asks the kernel which
 * local address would be used to reach a destination.
 */
#include "fetch/client/localaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A documentation address: only the route to it is looked at.
constexpr std::uint32_t kProbe = 0xC6336401;  // 198.51.100.1
}  // namespace

std::string DottedAddress(std::uint32_t hostOrder) {
    // htonl puts the host-order value into the network order that in_addr expects.
    in_addr address{htonl(hostOrder)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

std::uint32_t ParseDottedAddress(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return 0;
    return ntohl(address.s_addr);
}

std::string SelectLocalAddress(std::uint32_t destination) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The port only completes the address for connect; no datagram is sent to it.
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(destination != 0 ? destination : kProbe);
    std::string result;
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    // Connecting a datagram socket only asks the routing table; nothing goes out.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&from), &length) == 0 && from.sin_addr.s_addr != 0) {
        // A local address of 0 is left as the empty result.
        result = DottedAddress(ntohl(from.sin_addr.s_addr));
    }
    close(fd);
    return result;
}
