#pragma once

#include <optional>
#include <string>

// Reading what the operator typed into the setup windows.
namespace setuptext {

// The rights code of the cashier profile, which may look but not change the site.
inline constexpr const char* kCashierRight = "RT002";

std::string Trimmed(const std::string& text);

// A whole number of plain digits (no sign, no blanks inside) that is at most max; nothing for
// any other text.
std::optional<long long> WholeNumber(const std::string& text, long long max);

// The digits of text counted up by step, keeping their width: "01062345678" + 1 is
// "01062345679", "0999" + 1 is "1000", "99" + 1 is "100". Nothing when text is not all digits.
std::optional<std::string> DigitsPlus(const std::string& text, long long step);

}  // namespace setuptext
