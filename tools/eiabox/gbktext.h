#pragma once

#include <optional>
#include <string>
#include <string_view>

// Boxes speak 8-bit GBK text on the wire (their names, the numbers in their bills), while eiabox
// reads its command line and input and prints its lines in UTF-8. These convert at that edge.

// The GBK bytes of UTF-8 text; none when the text is not UTF-8 or holds a character GBK lacks.
std::optional<std::string> Utf8ToGbk(std::string_view utf8);

// The UTF-8 text of GBK bytes; every byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// Wire bytes for a printed line: printable ASCII as it is, a backslash and every other byte as
// \xHH, the form the call command takes them in.
std::string EscapedBytes(std::string_view bytes);
