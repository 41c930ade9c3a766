#pragma once

#include "common/tracewriter.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The daily log: one file per local calendar day, "<folder>/YYYYMMDD.log", lines stamped
// "YYYY/MM/DD hh:mm:ss " and ended by CR LF. At the first line of a day (and the first after
// start) log files created more than keepDays days ago are deleted.
//
// The caller only stamps its line and hands it over: the log's writer thread writes the lines
// that wait, in their order, each into the file of the day it is stamped with, and flushes them
// to the disk once per batch. A log line is not worth a stalled counter.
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

    // Hands over one line with the message as given. 1, or 0 when the writer's last try to open
    // the day's file failed (the line is handed over all the same: every line tries again).
    int Write(const char* message);
    // Waits until every line handed over so far has been written and flushed.
    void Flush();

    const std::string& Folder() const { return folder_; }

private:
    void RollOver(const struct tm& local, std::chrono::system_clock::time_point now);
    void PurgeOldFiles(std::chrono::system_clock::time_point now);
    void WriteBatch(std::vector<TraceWriter::Line>& batch, std::size_t lost);

    std::string folder_;
    int keepDays_;
    Clock clock_;
    // The writer thread's alone (and the destructor's, once the writer has ended):
    int fd_ = -1;                         // the file of the day being written
    int year_ = 0, month_ = 0, day_ = 0;  // date of the open file
    std::atomic<bool> openFailed_{false};  // the last try to open a day's file failed
    std::unique_ptr<TraceWriter> writer_;  // made last, ended first
};
