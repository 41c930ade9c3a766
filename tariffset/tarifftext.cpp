/*
 * Text helpers for the tariff tables: trimming blanks, checking that a rate is a plain decimal,
 * reading a bounded whole number, and escaping text for a LIKE pattern. Each works char by char,
 * so multibyte text such as Chinese passes through unchanged.
 */
#include "tariffset/tarifftext.h"

namespace tarifftext {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // last cannot be npos here because a non-blank character exists; e.g. "  ab " gives first 2,
    // last 3, so substr(2, 2) is "ab".
    return text.substr(first, last - first + 1);
}

bool IsPlainDecimal(const std::string& text) {
    int digits = 0;
    int points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    // Beyond 15 digits a double no longer holds what was typed.
    return digits > 0 && digits <= 15 && points <= 1;
}

std::optional<long> WholeNumber(const std::string& text, long max) {
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Testing after each digit stops at the first one past max, so value never grows beyond
        // max*10+9 and cannot overflow for moderate max.
        if (value > max) return std::nullopt;
    }
    return value;
}

std::string LikeLiteral(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (c == '\\' || c == '_' || c == '%') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace tarifftext
