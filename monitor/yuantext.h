#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Money on the booth screens: counted in whole fen, shown in yuan.

// A decimal number as the database prints it ("1234.000000", "250.5", "-3", "1e3"), rounded half
// away from zero to a whole number (of fen, for money); nothing for text that is not a number.
std::optional<std::int64_t> ParseRounded(const std::string& text);

// Fen as yuan with exactly two decimals: 1250 → "12.50".
std::string YuanText2(std::int64_t fen);

// Fen as yuan in the general number format, without trailing zeros: 1250 → "12.5", 300 → "3",
// 0 → "0".
std::string YuanTextGeneral(std::int64_t fen);

// Seconds as "HH:MM:SS", each part at least two digits; negative counts as 0.
std::string SpanText(std::int64_t seconds);
