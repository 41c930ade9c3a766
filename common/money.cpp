/*
 * Turns typed yuan and stored fen text into Money, and Money back into yuan text. Digits are read
 * into integers, so no amount passes through a binary fraction except the exponent forms of stored
 * values. ParseYuan refuses with a reason; ParseStoredFen only returns a value or nothing.
 */
#include "common/money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<Money> Refuse(Money::ParseError reason, Money::ParseError* error) {
    if (error != nullptr) *error = reason;
    return std::nullopt;
}

// Exponent forms come only from DOUBLE columns holding very large or very small values.
std::optional<Money> StoredFloating(std::string_view text) {
    // Plain decimal exponent forms only: no hexadecimal, "inf" or "nan" spellings.
    if (text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || copy.empty() || !std::isfinite(value)) return std::nullopt;
    // Rounds half away from zero, like the plain form: "1.5e0" gives 2 and "-2.5e0" gives -3. The
    // range check comes before the cast.
    const double fen = std::round(value);
    if (std::fabs(fen) > static_cast<double>(Money::kMaxFen)) return std::nullopt;
    return Money::Fen(static_cast<std::int64_t>(fen));
}

}  // namespace

std::optional<Money> Money::ParseYuan(std::string_view text, ParseError* error) {
    if (error != nullptr) *error = ParseError::kNone;
    text = Trimmed(text);
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::int64_t whole = 0;
    bool digits = false;
    bool tooLarge = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        digits = true;
        // Leading zeros are harmless; the value itself is checked against the range.
        if (whole > kMaxFen / 100) {
            tooLarge = true;
        } else {
            whole = whole * 10 + (text[i] - '0');
        }
    }
    std::int64_t cents = 0;
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            digits = true;
            // Only the first two decimals enter cents, so a long fraction cannot overflow; the
            // count still takes them all for the kTooPrecise check.
            if (++decimals <= 2) cents = cents * 10 + (text[i] - '0');
        }
    }
    // The checks run in a fixed order, so "-1.234" is kTooPrecise rather than kNegative. "." and
    // "-" hold no digit and are kNotANumber.
    if (!digits || i != text.size()) return Refuse(ParseError::kNotANumber, error);
    if (decimals > 2) return Refuse(ParseError::kTooPrecise, error);
    // One decimal means tenths: "12.5" gives whole 12 and cents 5, then 50, so 1250 fen.
    if (decimals == 1) cents *= 10;
    if (tooLarge || whole > kMaxFen / 100) return Refuse(ParseError::kOutOfRange, error);
    const std::int64_t fen = whole * 100 + cents;
    if (fen > kMaxFen) return Refuse(ParseError::kOutOfRange, error);
    if (negative && fen != 0) return Refuse(ParseError::kNegative, error);
    return Money(fen);
}

std::optional<Money> Money::ParseStoredFen(std::string_view text) {
    text = Trimmed(text);
    if (text.find_first_of("eE") != std::string_view::npos) return StoredFloating(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t whole = 0;
    bool digits = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        whole = whole * 10 + (text[i] - '0');
        digits = true;
        // Checked after each digit, so whole stays below eleven times kMaxFen and never overflows.
        if (whole > kMaxFen) return std::nullopt;
    }
    bool roundUp = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && IsDigit(text[i])) {
            // Only the first decimal decides the rounding: "250.5" gives 251 and "250.49" gives
            // 250. The sign is applied afterwards, so "-250.5" gives -251.
            roundUp = text[i] >= '5';
            digits = true;
        }
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    if (!digits || i != text.size()) return std::nullopt;
    const std::int64_t fen = whole + (roundUp ? 1 : 0);
    if (fen > kMaxFen) return std::nullopt;
    return Money(negative ? -fen : fen);
}

std::string Money::Text2() const {
    const bool negative = fen_ < 0;
    // Negating as unsigned gives even the most negative value a magnitude.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(fen_) : fen_;
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return text;
}

std::string Money::TextGeneral() const {
    std::string text = Text2();
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}
