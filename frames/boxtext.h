#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text on the box link is 8-bit GBK; inside the program every text is UTF-8. Everything a box
// sends (names, caller and called numbers) passes BoxTextToUtf8 on receipt, and every text the
// program puts on the link passes Utf8ToBoxText, so no ticket is ever refused for its text.

// GBK to UTF-8. A byte sequence that is not GBK becomes U+FFFD, one per bad byte; nothing is
// dropped silently. Pure ASCII is returned as it is without a conversion.
std::string BoxTextToUtf8(std::string_view gbk);

// UTF-8 to GBK. A character GBK cannot carry, or a byte that is not UTF-8, becomes '?'.
std::string Utf8ToBoxText(std::string_view utf8);

// The longest front of the UTF-8 text that holds at most maxBytes bytes and maxChars characters
// and ends on a character boundary.
std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes, std::size_t maxChars = std::string_view::npos);
