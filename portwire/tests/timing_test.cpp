// Every timed rule of the link, on shortened ticks, and the designed values themselves.
#include "portwire/tests/linktest.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(PortwireTimings, DefaultsAreTheDesignedValues) {
    const PortwireTimings timings;
    EXPECT_EQ(timings.timerPeriod, 1000ms);
    EXPECT_EQ(timings.foundTimeoutTicks, 15);
    EXPECT_EQ(timings.inviteRepeatTicks, 2);
    EXPECT_EQ(timings.keepAliveTicks, 3);
    EXPECT_EQ(timings.keepAliveLossCount, 5);
    EXPECT_EQ(timings.cutPause, 15ms);
}

// Counts the packets with this command that reach the box within the window. Ticks never come
// early, so the count is at most window / interval + 1; under load it may be lower.
int CountHostPackets(FakeBox& box, std::uint8_t cmd, std::chrono::milliseconds window) {
    const auto end = Clock::now() + window;
    int count = 0;
    while (Clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        const auto packet = box.NextHostPacket(left);
        if (packet && packet->cmd == cmd) ++count;
    }
    return count;
}

TEST_F(LinkTest, FoundBoxNotInvitedIsFreedAfterFifteenTicks) {
    Start();
    host_.SetAutoInvite(false);
    FakeBox box("BOX-F", "127.0.0.2");
    const auto announced = Clock::now();
    box.Announce(20);
    const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait);
    ASSERT_TRUE(found);
    ASSERT_TRUE(Eventually([&] { return !Link().Record(found->connNo).inUse; }));
    const auto elapsed = Clock::now() - announced;
    // The first tick may come at once after the announcement, the fifteenth not before 14 more.
    EXPECT_GE(elapsed, 14 * Tick());
    EXPECT_LE(elapsed, 15 * Tick() + 2s);
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break), 0u) << "the box never linked, so no link broke";
}

TEST_F(LinkTest, UnansweredInviteIsRepeatedEveryTwoTicks) {
    Start();
    host_.SetAutoInvite(false);
    FakeBox box("BOX-V", "127.0.0.2");
    box.Announce(20);
    const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait);
    ASSERT_TRUE(found);
    Link().InviteConnect(found->connNo);
    const int invites = CountHostPackets(box, kCmdInvite, 20 * Tick());
    EXPECT_LE(invites, 1 + 10 + 1);  // the first at once, then one per two ticks
    EXPECT_GE(invites, 5);
    EXPECT_EQ(Link().Record(found->connNo).state, CONN_INVITE);
}

TEST_F(LinkTest, BoxLookedForGetsAFindEveryTick) {
    Start();
    FakeBox box("BOX-L", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);
    box.SendDatagram(EncodeBoxName(kIdResetLink, box.Name()));
    ASSERT_TRUE(Eventually([&] { return Link().Record(conn).state == CONN_LOOKFOR; }));
    const int finds = CountHostPackets(box, kCmdFind, 10 * Tick());
    EXPECT_LE(finds, 10 + 1);
    EXPECT_GE(finds, 5);
}

TEST_F(LinkTest, LinkedBoxGetsAKeepAliveEveryThreeTicks) {
    Start();
    FakeBox box("BOX-K", "127.0.0.2");
    LinkBox(box, 19);
    const auto end = Clock::now() + 30 * Tick();
    int keepAlives = 0;
    while (Clock::now() < end) {
        const auto packet =
            box.ReadPacket(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
        if (packet && packet->empty()) ++keepAlives;
    }
    EXPECT_LE(keepAlives, 10 + 1);
    EXPECT_GE(keepAlives, 5);
}

}  // namespace

namespace {

// A host whose every OnFind takes long, as a host that does slow work in a callback.
class SlowHost : public RecordingHost {
public:
    explicit SlowHost(std::chrono::milliseconds delay) : delay_(delay) {}
    void OnFind(const char* name, std::uint16_t connNo, std::uint8_t middleFrame) override {
        std::this_thread::sleep_for(delay_);
        RecordingHost::OnFind(name, connNo, middleFrame);
    }

private:
    std::chrono::milliseconds delay_;
};

TEST(LinkLoopStats, ShowTheLongestStretchTheLoopWasBusyAndStartAnewWhenTaken) {
    constexpr auto kDelay = 500ms;
    SlowHost host(kDelay);
    LinkRunner runner(host, FastTimings());
    runner.Link().TakeLoopStats();
    FakeBox box("BOX-SLOW", "127.0.0.2");
    box.Announce(20);
    // The invite goes out in a pass after the one that made the slow callback.
    ASSERT_TRUE(box.WaitHostPacket(kCmdInvite, kWait));
    const PortwireLink::LoopStats slow = runner.Link().TakeLoopStats();
    EXPECT_GT(slow.passes, 0u);
    EXPECT_GE(slow.longestBusy, kDelay);

    std::this_thread::sleep_for(3 * FastTimings().timerPeriod);
    const PortwireLink::LoopStats idle = runner.Link().TakeLoopStats();
    EXPECT_GT(idle.passes, 0u) << "the loop still passes once a tick";
    EXPECT_LT(idle.longestBusy, kDelay) << "the slow callback belongs to the figures already taken";
}

}  // namespace
