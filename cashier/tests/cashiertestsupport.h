#pragma once

#include "cashier/cashiermessages.h"

#include <ctime>
#include <string>
#include <vector>

// A core's messages written as the window's message recorder writes the boxes shown:
// "info:<text>" or "error:<text>".
inline std::vector<std::string> Texts(const std::vector<CashierMessage>& messages) {
    std::vector<std::string> texts;
    for (const CashierMessage& message : messages)
        texts.push_back((message.kind == CashierMessage::Kind::kError ? "error:" : "info:") + message.text);
    return texts;
}

// Today as the serial numbers of pay records carry it: "YYYYMMDD".
inline std::string TodayDigits() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}
