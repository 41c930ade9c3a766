#include "monitor/yuantext.h"

#include "common/money.h"

#include <cstdio>

// The booth screens read and show money as the cashier's windows do: one reading of the
// database's decimals and one display form, those of Money.

std::optional<std::int64_t> ParseRounded(const std::string& text) {
    const std::optional<Money> value = Money::ParseStoredFen(text);
    if (!value) return std::nullopt;
    return value->FenValue();
}

std::string YuanText2(std::int64_t fen) {
    return Money::Fen(fen).Text2();
}

std::string YuanTextGeneral(std::int64_t fen) {
    return Money::Fen(fen).TextGeneral();
}

std::string SpanText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}
