#pragma once

#include <optional>
#include <string>

// Reading the numbers of the tariff tables as the owner types them.
namespace tarifftext {

// The rights code of the cashier profile, which may look at the tariffs but not change them.
inline constexpr const char* kCashierRight = "RT002";

std::string Trimmed(const std::string& text);

// A plain decimal: digits with at most one decimal point and at least one digit ("0.3", "12",
// ".5", "5."). No sign, blanks, exponent, "inf", "nan" or hex, which a C conversion would take.
bool IsPlainDecimal(const std::string& text);

// A whole number of plain digits that is at most max; nothing for any other text.
std::optional<long> WholeNumber(const std::string& text, long max);

// text for use inside a LIKE pattern: its own % and _ match only themselves ("\" escapes).
std::string LikeLiteral(const std::string& text);

}  // namespace tarifftext
