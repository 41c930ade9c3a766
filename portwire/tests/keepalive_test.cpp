// Keep-alives, their loss, and find requests for linked boxes.
#include "portwire/tests/linktest.h"

namespace {

// Reads count keep-alives from a box that never answers them.
void SwallowKeepAlives(FakeBox& box, int count) {
    for (int i = 0; i < count; ++i) {
        const auto packet = box.ReadPacket(kWait);
        ASSERT_TRUE(packet) << "keep-alive " << i + 1 << " did not come";
        // A keep-alive is an envelope with L = 0, so its payload is empty.
        ASSERT_TRUE(packet->empty()) << "expected a keep-alive";
    }
}

TEST_F(LinkTest, KeepAliveLossDropsAMiddleFrameBoxWhichIsFoundAndLinkedAgain) {
    Start();
    FakeBox box("BOX-M", "127.0.0.2");
    // Version 20 makes a middle-frame box, the only kind that keep-alive loss drops.
    const std::uint16_t conn = LinkBox(box, 20);

    const std::size_t linked = host_.Size();
    // The fifth keep-alive left unanswered must break the link.
    SwallowKeepAlives(box, 5);
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, box.Name(), linked))
        << "five unanswered keep-alives";
    EXPECT_TRUE(box.WaitPeerClose(kWait));
    // The dropped box goes to CONN_LOOKFOR and is looked for with a find.
    EXPECT_EQ(Link().Record(conn).state, CONN_LOOKFOR);

    ASSERT_TRUE(box.WaitHostPacket(kCmdFind, kWait)) << "the dropped box is looked for";
    const std::size_t from = host_.Size();
    box.Announce(20);
    const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait, box.Name(), from);
    ASSERT_TRUE(found);
    // The record is reused, so the host sees the same connection number.
    EXPECT_EQ(found->connNo, conn) << "a box keeps its connection number";
    ASSERT_TRUE(box.AcceptInvite(kWait));
    // The second connect is the relink; the first came from LinkBox.
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 2, kWait));
    EXPECT_EQ(Link().Record(conn).state, CONN_LINKED);
}

TEST_F(LinkTest, AnsweredKeepAlivesKeepTheLink) {
    Start();
    FakeBox box("BOX-E", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box, 20);
    const std::size_t linked = host_.Size();
    for (int i = 0; i < 7; ++i) {
        const auto packet = box.ReadPacket(kWait);
        ASSERT_TRUE(packet && packet->empty());
        // An empty packet back counts as the answer.
        ASSERT_TRUE(box.SendPacket({}));  // the box loops the keep-alive back
    }
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break, {}, linked), 0u);
    EXPECT_EQ(Link().Record(conn).state, CONN_LINKED);
    // Answers keep the count from growing: at most one keep-alive is waiting when it is read.
    EXPECT_LE(Link().Record(conn).keepAliveCount, 1);
}

TEST_F(LinkTest, BoxWithoutMiddleFramesIsNeverDroppedForSilence) {
    Start();
    FakeBox box("BOX-Q", "127.0.0.2");
    // Version 19 gives a box without middle frames.
    const std::uint16_t conn = LinkBox(box, 19);
    const std::size_t linked = host_.Size();
    SwallowKeepAlives(box, 7);
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break, {}, linked), 0u);
    EXPECT_EQ(Link().Record(conn).state, CONN_LINKED);
    // Seven unanswered keep-alives leave the count at 6 or more, yet the link stays up.
    EXPECT_GE(Link().Record(conn).keepAliveCount, 6);
}

struct FindCase {
    int unanswered;  // keep-alives the box left unanswered before the request
    bool honoured;
};

class FindReqTest : public LinkTest, public testing::WithParamInterface<FindCase> {};

TEST_P(FindReqTest, ForALinkedBoxDependsOnUnansweredKeepAlives) {
    // Long enough ticks that the request surely falls before the next keep-alive.
    PortwireTimings timings = FastTimings();
    // Ticks of 200 ms leave the request time to land before the next keep-alive raises the count.
    timings.timerPeriod = 200ms;
    Start(timings);
    FakeBox box("BOX-R", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box, 19);
    SwallowKeepAlives(box, GetParam().unanswered);
    // Waits until the link itself has counted the keep-alives swallowed, so the request sees that
    // number.
    ASSERT_TRUE(Eventually([&] { return Link().Record(conn).keepAliveCount == GetParam().unanswered; }));

    const std::size_t before = host_.Size();
    // A find by name for a linked box: with 2 unanswered it cuts the link, reports a break and
    // sends a find, while with 0 or 1 it leaves the link alone.
    Link().FindReq(box.Name().c_str());
    if (GetParam().honoured) {
        EXPECT_EQ(Link().Record(conn).state, CONN_LOOKFOR);
        EXPECT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, box.Name(), before));
        EXPECT_TRUE(box.WaitPeerClose(kWait));
        EXPECT_TRUE(box.WaitHostPacket(kCmdFind, kWait));
    } else {
        EXPECT_EQ(Link().Record(conn).state, CONN_LINKED);
        // The break must not come within 100 ms.
        EXPECT_FALSE(host_.WaitEvent(HostEvent::Kind::Break, 100ms, box.Name(), before));
    }
}

// Each case is named by its count, as in Unanswered2.
INSTANTIATE_TEST_SUITE_P(KeepAlives, FindReqTest,
                         testing::Values(FindCase{0, false}, FindCase{1, false}, FindCase{2, true}),
                         [](const auto& info) {
                             return "Unanswered" + std::to_string(info.param.unanswered);
                         });

TEST_F(LinkTest, FindReqForAnUnknownNameDoesNothing) {
    Start();
    FakeBox box("BOX-U", "127.0.0.2");
    Link().FindReq("NOBODY");
    // Neither a packet to the box nor any callback to the host.
    EXPECT_FALSE(box.NextHostPacket(300ms));
    EXPECT_TRUE(host_.Events().empty());
}

}  // namespace
