#pragma once

#include "common/tracewriter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

// One growing trace file, "<folder>/<base name><suffix>.txt". Lines carry a local time stamp
// and end in CR LF; the file is trimmed from the front when it passes its size limit.
// Every line is assembled under the file's lock and handed whole to the file's writer thread,
// which writes the lines in the order they came and trims the file between them: no caller waits
// for the disk, and lines from several threads (and a trim) never interleave.
class CTrace {
public:
    static constexpr std::uint32_t kSizeLimit = 0x600000;  // trim when larger than 6 MiB
    static constexpr std::uint32_t kCopyChunk = 0x100000;  // 1 MiB per read while trimming
    static constexpr std::uint32_t kCutOffset = 0x200000;  // drop the first 2 MiB
    static constexpr std::size_t kMessageSize = 1024;      // a formatted message, prefix included

    // The file lives in the folder "trace" beside the program.
    CTrace(const char* baseName, const char* suffix);
    // The file lives in the given folder (created when missing).
    CTrace(const std::string& folder, const char* baseName, const char* suffix);
    virtual ~CTrace();

    CTrace(const CTrace&) = delete;
    CTrace& operator=(const CTrace&) = delete;

    // The line protocol: BeginLine takes the lock and starts the line with the time stamp and
    // "| "; WriteText and WriteLevelled add to it; EndLine writes it, trims the file when it has
    // grown past the limit and releases the lock. (The writing and the trim happen on the
    // writer thread; the limit is checked after every line all the same.)
    void BeginLine();
    void WriteText(const char* text, std::size_t length);
    void WriteText(const char* text);
    void WriteLevelled(int level, const char* message);
    void EndLine();

    // A whole plain line: time stamp, "| ", the text as it stands, CR LF.
    void PlainLine(const char* text);
    // A whole levelled line, written only when enabled and level >= threshold.
    void LevelledLine(int level, const char* message);

    void SetEnabled(int enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    int GetEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    void SetThreshold(int level) { threshold_.store(level, std::memory_order_relaxed); }
    int GetThreshold() const { return threshold_.load(std::memory_order_relaxed); }

    const std::string& Path() const { return path_; }
    // Waits until every line handed over so far is in the file.
    void Flush();

    // Makes this file the one the crash report writes to. The report goes through a descriptor
    // of its own that follows the file through every trim and stays open until the process ends,
    // even after this object is destroyed, so a report written at exit still reaches the file.
    void KeepForCrashReport();

    // For the crash report only: appends one plain entry (time stamp, "| ", the text as it
    // stands, CR LF) to the file chosen by KeepForCrashReport, without a lock and with
    // async-signal-safe calls only. While another thread trims that file it waits (a few seconds
    // at most) for the trim to finish, so the entry lands in the trimmed file.
    static void WriteCrashEntry(const char* text, std::size_t length);

private:
    void Init(const std::string& folder, const char* baseName, const char* suffix);
    void OpenFile();
    void TrimIfTooLarge();
    bool CopyTail(int fd, int spare);
    void AppendStamp();
    void WriteBatch(std::vector<TraceWriter::Line>& batch, std::size_t lost);

    std::string path_;       // the trace file
    std::string sparePath_;  // the same path ending in .tmp, used while trimming
    std::mutex lock_;        // held from BeginLine to EndLine
    std::string line_;       // the line being assembled; guarded by lock_
    time_t stampSecond_ = -1;  // the second stamp_ was made for; guarded by lock_
    char stamp_[32] = {};      // "YYYY-MM-DD hh:mm:ss| " of that second; guarded by lock_
    std::mutex fileLock_;    // held by the writer while it writes or trims, and to take the file for the crash report
    std::atomic<int> fd_{-1};
    std::atomic<int> enabled_{0};
    std::atomic<int> threshold_{3};
    std::unique_ptr<TraceWriter> writer_;  // made last in Init, ended first in the destructor
};

// Formats "YYYY-MM-DD HH:MM:SS" for a UTC time and a UTC offset in seconds, using no library
// call that is unsafe in a signal handler. Writes 19 characters and a terminating zero.
void FormatStampSignalSafe(std::int64_t utcSeconds, long utcOffset, char out[20]);
