#include "link/csendscheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Sent {
    std::int16_t conn;
    std::uint8_t tag;
    Clock::time_point began;  // taken first thing in the send
    Clock::time_point ended;  // taken last thing in the send
};

class Recorder {
public:
    // slowTag: the frame whose send takes a while, as on a busy machine or a full socket.
    CSendScheduler::SendFunction Function(std::uint8_t slowTag = 0) {
        return [this, slowTag](std::int16_t conn, const CSendScheduler::Frame& frame) {
            const Clock::time_point began = Clock::now();
            if (frame.at(0) == slowTag) std::this_thread::sleep_for(60ms);
            std::lock_guard<std::mutex> guard(lock_);
            sent_.push_back({conn, frame.at(0), began, Clock::now()});
        };
    }
    std::vector<Sent> Wait(std::size_t count) {
        const auto deadline = Clock::now() + 5s;
        while (Clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (sent_.size() >= count) return sent_;
            }
            std::this_thread::sleep_for(5ms);
        }
        std::lock_guard<std::mutex> guard(lock_);
        return sent_;
    }

private:
    std::mutex lock_;
    std::vector<Sent> sent_;
};

// Each frame of a link begins no sooner than its pause after the send of the one before it
// ended (the first one after the scheduling began). A send that starts late only widens a gap,
// so a busy machine cannot make this fail; a pause counted from the planned time instead of the
// real send is shortened by the slow send of frame 2.
TEST(CSendScheduler, FramesOfOneLinkKeepTheirOrderAndPausesWhileTheCallerGoesOn) {
    Recorder recorder;
    CSendScheduler scheduler(recorder.Function(2));
    const Clock::time_point begin = Clock::now();
    for (std::uint8_t tag = 1; tag <= 4; ++tag) scheduler.Schedule(7, {tag}, 100ms);
    scheduler.Schedule(8, {9}, 100ms);
    // Scheduling never waits for the pauses.
    EXPECT_EQ(scheduler.Pending(), 5u);

    const std::vector<Sent> sent = recorder.Wait(5);
    ASSERT_EQ(sent.size(), 5u);
    std::vector<std::uint8_t> link7;
    Clock::time_point last = begin;
    for (const Sent& s : sent) {
        if (s.conn != 7) continue;
        link7.push_back(s.tag);
        EXPECT_GE(s.began - last, 100ms) << "frame " << int(s.tag) << " came before its pause";
        last = s.ended;
    }
    EXPECT_EQ(link7, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The other link does not queue behind the first one.
    EXPECT_EQ(sent[0].conn, 7);
    EXPECT_EQ(sent[1].conn, 8);
}

TEST(CSendScheduler, WhatWaitsForAGoneLinkOrAtTheEndIsDropped) {
    Recorder recorder;
    {
        CSendScheduler scheduler(recorder.Function());
        scheduler.Schedule(1, {1}, 50ms);
        scheduler.Schedule(2, {2}, 50ms);
        scheduler.Forget(1);
        EXPECT_EQ(recorder.Wait(1).size(), 1u);
        scheduler.Schedule(3, {3}, 10s);
        // Let the thread settle into its wait for that frame: the end must not pull the entry
        // from under the wait.
        std::this_thread::sleep_for(50ms);
    }
    const std::vector<Sent> sent = recorder.Wait(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].conn, 2);
}

}  // namespace
