#include "yuantext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Whole fen that a double stays exact within; money beyond it is not a booth's.
constexpr std::int64_t kMaxFen = std::int64_t{1} << 52;

std::optional<std::int64_t> ParseRoundedFloating(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    const double fen = std::round(value);
    if (std::fabs(fen) > static_cast<double>(kMaxFen)) return std::nullopt;
    return static_cast<std::int64_t>(fen);
}

}  // namespace

std::optional<std::int64_t> ParseRounded(const std::string& text) {
    // Exponent forms come only from DOUBLE columns; everything else is read digit by digit so
    // that "0.5" rounds the way a cashier expects.
    if (text.find_first_of("eE") != std::string::npos) return ParseRoundedFloating(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t whole = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + (text[i++] - '0');
        digits = true;
        if (whole > kMaxFen) return std::nullopt;
    }
    bool roundUp = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            roundUp = text[i] >= '5';
            digits = true;
            ++i;
        }
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    if (!digits || i != text.size()) return std::nullopt;
    const std::int64_t fen = whole + (roundUp ? 1 : 0);
    return negative ? -fen : fen;
}

std::string YuanText2(std::int64_t fen) {
    const bool negative = fen < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(fen) : fen;
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return text;
}

std::string YuanTextGeneral(std::int64_t fen) {
    std::string text = YuanText2(fen);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

std::string SpanText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}
