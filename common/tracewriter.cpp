/*
 * Runs one writer thread for each TraceWriter. Add queues lines under the lock; Run waits for
 * them, gathers briefly, swaps the queue out and calls the write function with the lock released,
 * then adds the batch to finished_. added_ and finished_ only grow, so Flush waits until finished_
 * reaches the added_ it saw on entry.
 */
#include "common/tracewriter.h"

#include <pthread.h>

TraceWriter::TraceWriter(const char* name, WriteBatch write) : write_(std::move(write)) {
    thread_ = std::thread([this] { Run(); });
    pthread_setname_np(thread_.native_handle(), name);
}

TraceWriter::~TraceWriter() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TraceWriter::Add(Line line) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++added_;
        // A line that would push the queue past kMaxWaiting is counted as both lost and finished
        // at once, so Flush never waits for it.
        if (waitingBytes_ + line.text.size() > kMaxWaiting) {
            ++lost_;
            ++finished_;
            return;
        }
        // The writer needs a wake for the first line of a batch, and to cut a gathering short
        // once enough is waiting; lines in between find it awake or gathering.
        const bool crossed = waitingBytes_ < kGatherBytes && waitingBytes_ + line.text.size() >= kGatherBytes;
        wake = waiting_.empty() || crossed;
        waitingBytes_ += line.text.size();
        waiting_.push_back(std::move(line));
    }
    if (wake) wake_.notify_one();
}

void TraceWriter::Flush() {
    std::unique_lock<std::mutex> guard(lock_);
    const std::uint64_t target = added_;
    if (finished_ >= target) return;
    ++flushing_;
    wake_.notify_one();
    written_.wait(guard, [&] { return finished_ >= target; });
    --flushing_;
}

void TraceWriter::Run() {
    std::vector<Line> batch;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
        // Only stopping wakes the thread with an empty queue, so lines still waiting at
        // destruction are written before the thread ends.
        if (waiting_.empty()) return;  // stopping with nothing left
        wake_.wait_for(guard, kGather,
                       [this] { return stopping_ || flushing_ > 0 || waitingBytes_ >= kGatherBytes; });
        batch.swap(waiting_);
        // The lost count goes out with this batch and restarts from zero.
        const std::size_t lost = lost_;
        lost_ = 0;
        waitingBytes_ = 0;
        // Writing without the lock lets Add keep queuing while a slow disk holds this thread.
        guard.unlock();
        write_(batch, lost);
        const std::size_t done = batch.size();
        batch.clear();
        guard.lock();
        finished_ += done;
        written_.notify_all();
    }
}
