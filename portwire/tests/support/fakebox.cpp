/*
 * Plays a box over real sockets. The constructor opens two UDP sockets on the box port: one bound
 * to the box's own address, and one bound to any address so broadcasts arrive. Datagrams go out
 * from the first socket to the host's UDP port, and NextHostPacket reads from both. Connect opens
 * the TCP link from the box's address, and SendRaw and SendPacket write to it. ReadPacket keeps
 * received stream bytes in held_ until a whole envelope is there. CloseLink drops those bytes
 * together with the socket, so bytes from an old link never reach a new one.
 */
#include "portwire/tests/support/fakebox.h"

#include "portwire/netutil.h"
#include "portwire/streamenvelope.h"
#include "portwire/udppacket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the milliseconds left before the deadline, never negative. poll treats a negative
// timeout as waiting forever, so a passed deadline gives 0 and poll checks only once.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The ip is used as given, already in network byte order. Only the port is converted.
sockaddr_in Address(std::uint32_t ip, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ip;
    address.sin_port = htons(port);
    return address;
}

}  // namespace

FakeBox::FakeBox(std::string name, const char* ip, const char* hostIp) : name_(std::move(name)) {
    // An address that does not parse becomes 0.
    ip_ = ParseDottedIp(ip).value_or(0);
    hostIp_ = ParseDottedIp(hostIp).value_or(0);
    int error = 0;
    unicast_ = OpenUdpSocket(ip_, kBoxUdpPort, false, true, error);
    broadcast_ = OpenUdpSocket(0, kBoxUdpPort, false, true, error);
    // If either socket fails, the constructor throws with the last error code that OpenUdpSocket
    // reported.
    if (unicast_ < 0 || broadcast_ < 0)
        throw std::runtime_error("fake box sockets: " + std::to_string(error));
}

FakeBox::~FakeBox() {
    CloseLink();
    CloseSocket(unicast_);
    CloseSocket(broadcast_);
}

void FakeBox::Announce(std::optional<std::uint8_t> version) {
    SendDatagram(EncodeAnnouncement(name_, version));
}

void FakeBox::SendDatagram(const std::vector<std::uint8_t>& datagram) {
    const sockaddr_in host = Address(hostIp_, kHostUdpPort);
    sendto(unicast_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&host),
           sizeof(host));
}

std::optional<FakeBox::HostPacket> FakeBox::NextHostPacket(Ms timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Both sockets are polled on every round, since a host packet may arrive on the box's own
        // address or as a broadcast.
        pollfd fds[2] = {{unicast_, POLLIN, 0}, {broadcast_, POLLIN, 0}};
        // One deadline covers all rounds, so skipped packets do not extend the wait. A timeout or
        // a poll error gives nullopt.
        if (poll(fds, 2, MsLeft(deadline)) <= 0) return std::nullopt;
        for (const pollfd& ready : fds) {
            if ((ready.revents & POLLIN) == 0) continue;
            std::uint8_t buffer[2048];
            const ssize_t n = recv(ready.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) continue;
            const UdpDecode decoded = DecodeHostPacket({buffer, static_cast<std::size_t>(n)});
            // Datagrams that do not decode as host packets are skipped.
            if (decoded.status != UdpStatus::Ok) continue;
            if (decoded.packet.code == kCmdFind) {
                const std::string wanted = DecodeFindName(decoded.packet.data);
                // A find naming another box is skipped. A find with an empty name, or with this
                // box's name, is returned.
                if (!wanted.empty() && wanted != name_) continue;
            }
            return HostPacket{decoded.packet.code, {decoded.packet.data.begin(), decoded.packet.data.end()}};
        }
    }
}

std::optional<FakeBox::HostPacket> FakeBox::WaitHostPacket(std::uint8_t cmd, Ms timeout) {
    const auto deadline = Clock::now() + timeout;
    // Each call gets only the time left on the shared deadline, so packets with other commands
    // cannot stretch the total wait.
    while (auto packet = NextHostPacket(Ms(MsLeft(deadline)))) {
        if (packet->cmd == cmd) return packet;
    }
    return std::nullopt;
}

bool FakeBox::Connect(std::uint32_t hostIp, std::uint16_t port) {
    // Any previous link is closed first, which also drops the bytes held from it.
    CloseLink();
    link_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to the box's own address with port 0 makes the connection come from that address,
    // while the system picks the port.
    const sockaddr_in self = Address(ip_, 0);
    const sockaddr_in host = Address(hostIp, port);
    if (link_ < 0 || bind(link_, reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0 ||
        connect(link_, reinterpret_cast<const sockaddr*>(&host), sizeof(host)) != 0) {
        // On a failed socket, bind or connect, the socket is closed and false is returned.
        CloseLink();
        return false;
    }
    // Small writes leave at once, so a test decides where the stream is cut.
    const int on = 1;
    setsockopt(link_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return true;
}

bool FakeBox::AcceptInvite(Ms timeout) {
    const auto invite = WaitHostPacket(kCmdInvite, timeout);
    if (!invite) return false;
    const auto data = DecodeInvite(invite->data);
    // Returns false if no invite arrives, if its data does not decode, or if the connect fails.
    return data && Connect(data->hostIpNetworkOrder, data->tcpPort);
}

void FakeBox::CloseLink() {
    CloseSocket(link_);
    held_.clear();
}

bool FakeBox::SendRaw(std::span<const std::uint8_t> bytes) {
    // Returns false without a link, or when SendAll returns anything but 0.
    return link_ >= 0 && SendAll(link_, bytes, 1000, std::chrono::milliseconds(2000)) == 0;
}

bool FakeBox::SendPacket(std::span<const std::uint8_t> payload) {
    std::uint8_t packet[kMaxPacket + 64];
    // A size of 0 means the payload could not be wrapped, and nothing is sent.
    const std::size_t size = EncodeEnvelope(payload, packet);
    return size > 0 && SendRaw({packet, size});
}

std::optional<std::vector<std::uint8_t>> FakeBox::ReadPacket(Ms timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Held bytes are parsed before the socket is read, so a packet already received with an
        // earlier chunk is returned at once.
        const EnvelopeParse packet = ParseEnvelope(held_);
        // A bad envelope ends the read and leaves held_ untouched, so every later read fails the
        // same way.
        if (packet.status == EnvelopeStatus::Bad) return std::nullopt;
        if (packet.status == EnvelopeStatus::Complete) {
            // The payload runs from just after the header to the end of the packet, so a
            // keep-alive gives an empty vector.
            std::vector<std::uint8_t> payload(held_.begin() + kEnvelopeSize, held_.begin() + packet.consumed);
            held_.erase(held_.begin(), held_.begin() + packet.consumed);
            return payload;
        }
        if (link_ < 0) return std::nullopt;
        pollfd ready{link_, POLLIN, 0};
        if (poll(&ready, 1, MsLeft(deadline)) <= 0) return std::nullopt;
        std::uint8_t buffer[4096];
        const ssize_t n = recv(link_, buffer, sizeof(buffer), 0);
        // A closed stream or a receive error ends the read. The bytes held so far remain for a
        // later call.
        if (n <= 0) return std::nullopt;
        held_.insert(held_.end(), buffer, buffer + n);
    }
}

std::optional<std::vector<std::uint8_t>> FakeBox::ReadFrame(Ms timeout) {
    const auto deadline = Clock::now() + timeout;
    while (auto payload = ReadPacket(Ms(MsLeft(deadline)))) {
        // Empty payloads are keep-alives. They are skipped within the same deadline.
        if (!payload->empty()) return payload;
    }
    return std::nullopt;
}

bool FakeBox::WaitPeerClose(Ms timeout) {
    const auto deadline = Clock::now() + timeout;
    // Reads and discards whatever the host still sends until the stream ends. Without a link, the
    // result is false.
    while (link_ >= 0) {
        pollfd ready{link_, POLLIN, 0};
        if (poll(&ready, 1, MsLeft(deadline)) <= 0) return false;
        std::uint8_t buffer[4096];
        const ssize_t n = recv(link_, buffer, sizeof(buffer), 0);
        // End of stream, or any receive error other than EINTR or EAGAIN, counts as closed. Those
        // two just loop again.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
    }
    return false;
}

std::vector<std::uint8_t> PatternPayload(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> payload(length);
    // Byte i is seed + 7·i modulo 256: seed 2 gives 2, 9, 16, 23, and so on. Because 7 is odd, the
    // pattern repeats only every 256 bytes.
    for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<std::uint8_t>(seed + i * 7);
    return payload;
}
