#pragma once

#include "portwire/tests/support/fakebox.h"
#include "portwire/tests/support/linkrunner.h"
#include "portwire/tests/support/recordinghost.h"
#include "portwire/udppacket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kWait = 5000ms;

// A running link (local address 127.0.0.1, finds to 127.255.255.255) and a host that records
// its callbacks and invites every box it hears of.
class LinkTest : public testing::Test {
protected:
    void Start(const PortwireTimings& timings = FastTimings()) {
        timings_ = timings;
        runner_ = std::make_unique<LinkRunner>(host_, timings);
    }
    void TearDown() override { runner_.reset(); }

    PortwireLink& Link() { return runner_->Link(); }
    std::chrono::milliseconds Tick() const { return timings_.timerPeriod; }

    // Announces the box, lets the host invite it and follows the invite. The connection number.
    std::uint16_t LinkBox(FakeBox& box, std::optional<std::uint8_t> version = 20) {
        const std::size_t connects = host_.Count(HostEvent::Kind::Connect);
        const std::size_t from = host_.Size();
        box.Announce(version);
        const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait, box.Name(), from);
        EXPECT_TRUE(found) << box.Name() << " was not found";
        if (!found) return 0xFFFF;
        EXPECT_TRUE(box.AcceptInvite(kWait)) << box.Name() << " got no invite";
        EXPECT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, connects + 1, kWait))
            << box.Name() << " did not link";
        return found->connNo;
    }

    // Polls a condition on the link until it holds.
    template <class Predicate>
    bool Eventually(Predicate predicate, std::chrono::milliseconds timeout = kWait) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    RecordingHost host_;
    PortwireTimings timings_;
    std::unique_ptr<LinkRunner> runner_;
};
