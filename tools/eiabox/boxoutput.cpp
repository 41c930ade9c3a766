/*
 * Writes one log line per call, stamped with local wall-clock time to the millisecond; fprintf
 * only buffers it, and Flush does the write.
 */
#include "tools/eiabox/boxoutput.h"

#include <chrono>
#include <ctime>

void BoxOutput::Line(const std::string& box, char direction, const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds come from the same instant as the seconds, so 12:00:01.250 is printed as
    // one consistent stamp.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    std::fprintf(stream_, "%02d:%02d:%02d.%03d %s %c %s\n", local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(millis), box.c_str(), direction, text.c_str());
}
