#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The version record (attribute 230): N = 3, fields current version (at most 19), newest
// version (at most 19), flag ("%d"; 1: keep asking).
struct CVersionRecord {
    std::string current;
    std::string newest;
    int flag = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<CVersionRecord> Decode(std::span<const std::uint8_t> bytes);
};
