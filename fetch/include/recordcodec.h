#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The compact record encoding carried inside raw attributes:
//
//   offset 0      u8  record version, always 1
//   offset 1      u8  N, the number of length bytes
//   offset 2      N   one length byte per field; a long field takes two, L / 255 then L % 255
//   offset 2 + N  ... the field texts back to back, without terminators
//
// The record is exactly 2 + N + the sum of the field lengths bytes long.
namespace recordcodec {

struct Field {
    bool longField;       // two length bytes
    std::size_t maximum;  // longest text accepted
};

// The largest length two base-255 length bytes can carry.
inline constexpr std::size_t kLongFieldLimit = 254 * 255 + 254;

// Encodes fields by layout; a text longer than its maximum is cut to it.
std::vector<std::uint8_t> Encode(const std::vector<Field>& layout, const std::vector<std::string>& texts);

// Decodes by layout. Refused (nullopt): a version other than 1, N other than the layout's, a
// length byte pair out of range, a field longer than its maximum, or a record whose length is not
// the one its lengths give.
std::optional<std::vector<std::string>> Decode(const std::vector<Field>& layout,
                                               std::span<const std::uint8_t> bytes);

// "%d" / "%u" number fields: decimal digits with an optional leading '-', nothing else.
std::optional<long long> ParseNumber(const std::string& text);

}  // namespace recordcodec
