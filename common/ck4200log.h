#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

// The daily log: one file per local calendar day, "<folder>/YYYYMMDD.log", lines stamped
// "YYYY/MM/DD hh:mm:ss " and ended by CR LF, flushed after every line. At the first line of
// a day (and the first after start) log files created more than keepDays days ago are deleted.
class CK4200Log {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The folder "log" beside the program.
    explicit CK4200Log(int keepDays);
    // Another folder; the clock may be replaced (the default reads the system clock).
    CK4200Log(const std::string& folder, int keepDays, Clock clock = {});
    ~CK4200Log();

    CK4200Log(const CK4200Log&) = delete;
    CK4200Log& operator=(const CK4200Log&) = delete;

    // Writes one line with the message as given. 1 when written, 0 when the day's file could
    // not be opened (the next line tries again).
    int Write(const char* message);

    const std::string& Folder() const { return folder_; }

private:
    void RollOver(const struct tm& local, std::chrono::system_clock::time_point now);
    void PurgeOldFiles(std::chrono::system_clock::time_point now);

    std::string folder_;
    int keepDays_;
    Clock clock_;
    std::mutex lock_;  // held for the whole of one line, roll-over included
    int fd_ = -1;      // today's file; guarded by lock_
    int year_ = 0, month_ = 0, day_ = 0;  // date of the open file; guarded by lock_
};
