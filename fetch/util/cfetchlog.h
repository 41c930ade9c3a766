#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// The service's daily log: "<folder>/<program><YYYYMMDD>.log", one line per write with a
// millisecond time stamp, CR LF. At the first write of a day the day's file is opened and every
// "*.log" file of the folder older than 30 days is deleted. One object per process; while it
// exists, FetchLog and failed assertions write to it.
class CFetchLog {
public:
    // folder: the program folder's "log/" by default; created if missing.
    explicit CFetchLog(const std::string& folder = std::string());
    ~CFetchLog();
    CFetchLog(const CFetchLog&) = delete;
    CFetchLog& operator=(const CFetchLog&) = delete;

    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const std::string& Folder() const { return folder_; }

    static CFetchLog* Instance();

    static constexpr int kRetentionDays = 30;

private:
    void OpenFor(int year, int month, int day);
    void Purge();

    std::mutex lock_;  // guards everything below
    std::string folder_;
    FILE* file_ = nullptr;
    int date_ = 0;  // yyyymmdd of the open file
};
