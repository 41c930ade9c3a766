#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An amount of money in whole fen (hundredths of a yuan). Every sum the counter makes is exact:
// the cashier's yuan are read digit by digit, never through a binary fraction.
class Money {
public:
    // Why a typed amount was refused.
    enum class ParseError {
        kNone,
        kNotANumber,  // empty, letters, two points, a sign other than a leading minus, ...
        kTooPrecise,  // more than two decimals: there is no coin below one fen
        kNegative,    // a number below zero
        kOutOfRange,  // more than kMaxFen
    };

    // The largest amount the counter handles at all (9 999 999 999 999.99 yuan); each window sets
    // its own, smaller limits.
    static constexpr std::int64_t kMaxFen = 999'999'999'999'999;

    constexpr Money() = default;
    static constexpr Money Fen(std::int64_t fen) { return Money(fen); }

    // Yuan as a cashier types them: digits with at most two decimals ("12", "12.5", "0.07",
    // ".5", "3."); blanks around are ignored. Anything else is refused with the reason.
    static std::optional<Money> ParseYuan(std::string_view text, ParseError* error = nullptr);
    // A fen value as the database prints it ("5000", "250.5", "-120", "1e3"), rounded half away
    // from zero to whole fen; nothing for text that is not a number or lies beyond kMaxFen.
    static std::optional<Money> ParseStoredFen(std::string_view text);

    constexpr std::int64_t FenValue() const { return fen_; }

    // Yuan with exactly two decimals: 1250 → "12.50", -5 → "-0.05".
    std::string Text2() const;
    // Yuan in the general number format, without trailing zeros: 1250 → "12.5", 300 → "3".
    std::string TextGeneral() const;
    // Fen as a whole number for a statement: 1250 → "1250".
    std::string SqlFen() const { return std::to_string(fen_); }

    constexpr Money operator+(Money other) const { return Money(fen_ + other.fen_); }
    constexpr Money operator-(Money other) const { return Money(fen_ - other.fen_); }
    constexpr bool operator==(const Money&) const = default;
    constexpr bool operator<(Money other) const { return fen_ < other.fen_; }
    constexpr bool operator>(Money other) const { return fen_ > other.fen_; }
    constexpr bool operator<=(Money other) const { return fen_ <= other.fen_; }
    constexpr bool operator>=(Money other) const { return fen_ >= other.fen_; }

private:
    constexpr explicit Money(std::int64_t fen) : fen_(fen) {}

    std::int64_t fen_ = 0;
};
