/*
 * Converts "H:M:S" durations to charged minutes, rounding leftover seconds up: "0:02:01" gives 3.
 */
#include "cashier/settleticket.h"

#include <cstdio>

int MinutesOf(const std::string& span) {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    std::sscanf(span.c_str(), "%d:%d:%d", &hours, &minutes, &seconds);
    return hours * 60 + minutes + (seconds > 0 ? 1 : 0);
}
