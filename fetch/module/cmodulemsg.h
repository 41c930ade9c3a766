#pragma once

#include <cstdint>
#include <vector>

// A message between modules. Whoever holds it owns it; the module that finally handles it
// deletes it, body and all.
struct CModuleMsg {
    // Message types in use.
    static constexpr std::int32_t kQuit = 0;
    static constexpr std::int32_t kTimer = 1;
    static constexpr std::int32_t kKeepAlive = 3;
    static constexpr std::int32_t kNetworkPdu = 7;
    static constexpr std::int32_t kLogRecord = 22;
    static constexpr std::int32_t kTraceText = 23;

    CModuleMsg() = default;
    // A non-zero length allocates a zeroed body of that many bytes.
    CModuleMsg(std::int32_t type, std::uint32_t from, std::uint32_t to, std::uint32_t length = 0)
        : type(type), from(from), to(to), data(length) {}

    std::int32_t type = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint32_t status = 0;
    std::uint32_t reserved = 0;
    std::vector<std::uint8_t> data;  // the body; its length is data.size()
    const void* act = nullptr;       // a timer tick's act
    std::uint32_t peerAddress = 0;   // IPv4, host order
    std::uint16_t peerPort = 0;
    std::uint16_t linkId = 0;
    std::uint8_t viaLink = 0;  // 1: the body travels over the TCP link
    std::uint32_t reserved2 = 0;
};
