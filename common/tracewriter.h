#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The thread that writes the lines of one trace file or of the daily log, so that no caller (the
// link loop, the GUI thread) ever waits for a disk: a caller hands over a finished line and goes
// on; the writer takes whatever lines are waiting and passes them, in the order they came, to
// the owner's write function in one batch.
//
// Lines come in bursts (one frame from a box gives several), so once woken the writer gathers
// for up to kGather before it writes, unless a flush is waited for, the end comes or kGatherBytes
// are waiting: a busy caller then costs the disk one write (and the log one sync) per batch, not
// per line, and wakes the writer once per batch.
//
// Lines wait in memory up to kMaxWaiting bytes; beyond that a slow disk costs lines, not time,
// and the next batch tells how many were lost.
class TraceWriter {
public:
    static constexpr std::size_t kMaxWaiting = 8u << 20;
    static constexpr std::chrono::milliseconds kGather{5};
    static constexpr std::size_t kGatherBytes = 64u << 10;

    struct Line {
        std::chrono::system_clock::time_point when;  // the time the line is stamped with
        std::string text;                            // the whole line, stamp and line end included
    };
    // Called on the writer thread only; lost counts the lines dropped before this batch.
    using WriteBatch = std::function<void(std::vector<Line>& batch, std::size_t lost)>;

    // name: the thread's name as the system shows it (at most 15 characters).
    TraceWriter(const char* name, WriteBatch write);
    // Writes what is still waiting, then ends the thread.
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void Add(Line line);
    // Waits until every line handed over before the call has been through the write function.
    void Flush();

private:
    void Run();

    const WriteBatch write_;
    std::mutex lock_;                  // guards every member below
    std::condition_variable wake_;     // lines came, or the end
    std::condition_variable written_;  // a batch was written
    std::vector<Line> waiting_;
    std::size_t waitingBytes_ = 0;
    std::size_t lost_ = 0;
    std::uint64_t added_ = 0;     // lines handed over (lost ones included)
    std::uint64_t finished_ = 0;  // of those, the ones written or lost
    std::size_t flushing_ = 0;    // callers waiting in Flush
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything above is made
};
