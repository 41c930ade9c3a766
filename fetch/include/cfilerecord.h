#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The file record (attribute 210): N = 7, fields file name (at most 127), two texts (at most 31
// each), a long text (two length bytes), a number ("%d") and a flag ("%d"). Requests fill the
// name only. In answers this service reads the number as the file's permission bits (0: none
// given); the other fields are the server's.
struct CFileRecord {
    std::string name;
    std::string text1;
    std::string text2;
    std::string longText;
    long long number = 0;
    int flag = 0;

    std::vector<std::uint8_t> Encode() const;
    static std::optional<CFileRecord> Decode(std::span<const std::uint8_t> bytes);
};
