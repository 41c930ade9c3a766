#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A box played byte by byte by a test: its UDP packets and its TCP link are sent and read
// exactly as the test says, so the link can be fed cut streams, bad headers and silence.
// It listens on its own address and, like every box, on the broadcast address of port 3618.
class FakeBox {
public:
    using Ms = std::chrono::milliseconds;

    FakeBox(std::string name, const char* ip, const char* hostIp = "127.0.0.1");
    ~FakeBox();
    FakeBox(const FakeBox&) = delete;
    FakeBox& operator=(const FakeBox&) = delete;

    const std::string& Name() const { return name_; }
    std::uint32_t Ip() const { return ip_; }

    // UDP to the program's port 3619, from the box's own address.
    void Announce(std::optional<std::uint8_t> version);
    void SendDatagram(const std::vector<std::uint8_t>& datagram);

    struct HostPacket {
        std::uint8_t cmd = 0;
        std::vector<std::uint8_t> data;
    };
    // The next packet from the program addressed to this box or broadcast; finds for other
    // names are skipped.
    std::optional<HostPacket> NextHostPacket(Ms timeout);
    // Skips packets until one with this command arrives.
    std::optional<HostPacket> WaitHostPacket(std::uint8_t cmd, Ms timeout);

    // TCP, from the box's own address.
    bool Connect(std::uint32_t hostIp, std::uint16_t port);
    // Waits for an invite and follows it.
    bool AcceptInvite(Ms timeout);
    bool Linked() const { return link_ >= 0; }
    void CloseLink();
    bool SendRaw(std::span<const std::uint8_t> bytes);
    bool SendPacket(std::span<const std::uint8_t> payload);
    // The next packet's payload from the program (empty for a keep-alive).
    std::optional<std::vector<std::uint8_t>> ReadPacket(Ms timeout);
    // The next frame, skipping keep-alives.
    std::optional<std::vector<std::uint8_t>> ReadFrame(Ms timeout);
    // True once the program closed the link (anything still arriving is discarded).
    bool WaitPeerClose(Ms timeout);

private:
    std::string name_;
    std::uint32_t ip_ = 0;
    std::uint32_t hostIp_ = 0;
    int unicast_ = -1;
    int broadcast_ = -1;
    int link_ = -1;
    std::vector<std::uint8_t> held_;
};

// A payload of the given length whose bytes tell where they belong (for checking streams).
std::vector<std::uint8_t> PatternPayload(std::size_t length, std::uint8_t seed);
