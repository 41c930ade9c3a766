#pragma once

#include "fetch/include/cpacket.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// Where the link's reactor thread leaves the answer to the one file request the transfer is
// waiting for. Only a file answer that arrives while a request is outstanding is taken, and only
// the first: keep-alives and late answers cannot replace it. A broken link or a stop wakes the
// waiting transfer at once.
class CAnswerSlot {
public:
    enum class Wait { Answer, Timeout, Broken, Stopped };

    // Before a request goes out: forgets any earlier answer and the broken mark.
    void Arm();
    // From the reactor thread; true when the answer was taken.
    bool Offer(CPacket&& answer);
    void MarkBroken();
    // A stop: every wait from now on ends at once.
    void Stop();
    bool Stopping();

    Wait WaitFor(std::chrono::milliseconds timeout, CPacket* answer);

private:
    std::mutex lock_;  // everything below
    std::condition_variable changed_;
    bool armed_ = false;
    bool broken_ = false;
    bool stopping_ = false;
    std::optional<CPacket> answer_;
};
