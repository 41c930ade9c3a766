#pragma once

#include <ctime>
#include <string>

// Today as the serial numbers of pay records carry it: "YYYYMMDD".
inline std::string TodayDigits() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}
