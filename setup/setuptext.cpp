/*
 * Reads the setup dialogs' entries: trimming blanks, parsing bounded whole numbers and counting
 * digit strings up.
 */
#include "setup/setuptext.h"

namespace setuptext {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Empty or all-blank text gives an empty string.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<long long> WholeNumber(const std::string& text, long long max) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the value never grows far past max; leading zeros are
        // accepted, and "007" reads as 7.
        if (value > max) return std::nullopt;
    }
    return value;
}

std::optional<std::string> DigitsPlus(const std::string& text, long long step) {
    if (text.empty() || step < 0) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Schoolbook addition from the last digit, so numbers longer than any integer type work.
    std::string result = text;
    long long carry = step;
    // Example: "0999" + 1 carries through three nines to "1000"; "99" + 1 ends with carry 1, which
    // is put in front as "100".
    for (std::size_t i = result.size(); i-- > 0 && carry > 0;) {
        const long long sum = (result[i] - '0') + carry;
        result[i] = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
    }
    // A carry above 9 goes in whole: "5" + 123 gives digit 8 with carry 12, so "128".
    if (carry > 0) result.insert(0, std::to_string(carry));
    return result;
}

}  // namespace setuptext
