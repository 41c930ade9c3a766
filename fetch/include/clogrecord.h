#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The log record (attribute 204): N = 6, fields time ("%04d-%02d-%02d %02d:%02d:%02d", at most
// 31), program name (at most 63), the log line (two length bytes), the local IPv4 address as the
// unsigned decimal of its host-order value, and the kind ("%d").
struct CLogRecord {
    std::string time;
    std::string program;
    std::string line;
    std::uint32_t address = 0;
    int kind = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<CLogRecord> Decode(std::span<const std::uint8_t> bytes);
};
