// The text helpers of the start-up helpers: trimming, durations and date-time arithmetic.
#include "common/startuphelpers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// Walks back from strlen, writing a NUL over each trailing space, CR or LF; tabs stay, and a null
// pointer is left alone.
void TrimRightBlanks(char* text) {
    if (text == nullptr) return;
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = '\0';
}

// Same set of characters as the char* overload, dropped with pop_back; an empty or all-blank
// string ends empty.
void TrimRightBlanks(std::string& text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
}

// Each field is padded with "00" and cut to its last two characters, e.g. 3725 gives "01" + ":" +
// "02" + ":" + "05".
std::string FormatDuration(long long seconds) {
    auto field = [](long long n) {
        std::string text = "00" + std::to_string(n);
        return text.substr(text.size() - 2);
    };
    long long hours = seconds / 3600;
    long long rest = seconds % 3600;
    return field(hours) + ":" + field(rest / 60) + ":" + field(rest % 60);
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counting the year from March puts February's leap day at the year's end, so the day-of-year
    // formula needs no leap case; 1970-01-01 gives 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 0 gives 1970, month 1, day 1.
void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2);
}

// 2000 is a leap year, 1900 is not.
bool LeapYear(long long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

std::string AddSeconds(const std::string& dateTime, long long seconds) {
    // Each 'd' requires a digit; every other character must match exactly.
    static const char* const kShape = "dddd-dd-dd dd:dd:dd";
    if (dateTime.size() != std::strlen(kShape)) return std::string();
    for (std::size_t i = 0; i < dateTime.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(dateTime[i])) != 0;
        if (kShape[i] == 'd' ? !digit : dateTime[i] != kShape[i]) return std::string();
    }
    auto number = [&](std::size_t at, std::size_t len) { return std::stoi(dateTime.substr(at, len)); };
    int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Fields are checked before any arithmetic, so "2023-02-29 00:00:00" or an hour of 24 gives an
    // empty result.
    if (month < 1 || month > 12 || day < 1) return std::string();
    int monthDays = kMonthDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
    if (day > monthDays || hour > 23 || minute > 59 || second > 59) return std::string();

    long long total = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                      hour * 3600 + minute * 60 + second + seconds;
    // Floor division keeps rest in 0..86399 for negative totals: total -1 gives days -1 and rest
    // 86399, i.e. "1969-12-31 23:59:59".
    long long days = total >= 0 ? total / 86400 : (total - 86399) / 86400;
    long long rest = total - days * 86400;
    long long y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    // A year outside 0..9999 would not fit the four-digit shape, so it gives an empty result;
    // "2024-02-28 23:00:00" plus 7200 gives "2024-02-29 01:00:00".
    if (y < 0 || y > 9999) return std::string();
    char text[80];
    std::snprintf(text, sizeof(text), "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, rest / 3600,
                  rest % 3600 / 60, rest % 60);
    return text;
}
