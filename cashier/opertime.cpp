/*
 * Formats a time_t as local "YYYY-MM-DD HH:MM:SS" text via localtime_r and strftime.
 */
#include "cashier/opertime.h"

std::string OperTimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
