// Sending to boxes: a box that does not read holds up neither the caller nor the other links,
// keeps its frames in order, and is cut when it falls too far behind or stops taking bytes.
#include "portwire/tests/linktest.h"

#include "portwire/streamenvelope.h"

namespace {

// A full-size frame whose first two bytes count the frames sent.
std::vector<std::uint8_t> NumberedFrame(std::size_t number) {
    auto frame = PatternPayload(kMaxPayload, static_cast<std::uint8_t>(number));
    frame[0] = static_cast<std::uint8_t>(number >> 8);
    frame[1] = static_cast<std::uint8_t>(number);
    return frame;
}

// Sends numbered frames to a box that does not read until its TCP window and the link's socket
// buffer are full and frames wait in the link. The frames sent.
std::vector<std::vector<std::uint8_t>> FillUntilQueued(PortwireLink& link, std::uint16_t conn) {
    std::vector<std::vector<std::uint8_t>> sent;
    // Far more than the socket buffers of a loopback link hold.
    constexpr std::size_t kMostFrames = 8000;
    while (link.Record(conn).queuedBytes == 0 && sent.size() < kMostFrames) {
        sent.push_back(NumberedFrame(sent.size()));
        link.FrameSend(conn, sent.back().data(), static_cast<std::uint16_t>(sent.back().size()));
    }
    return sent;
}

TEST_F(LinkTest, BoxThatDoesNotReadHoldsUpNoOtherLinkAndGetsItsFramesInOrder) {
    PortwireTimings timings = FastTimings();
    timings.sendStallLimit = 120s;  // the silent box stays linked throughout
    Start(timings);
    // Version 19: no middle frames, so unanswered keep-alives do not drop the boxes either.
    FakeBox stuck("BOX-STUCK", "127.0.0.2"), other("BOX-OTHER", "127.0.0.3");
    const std::uint16_t stuckConn = LinkBox(stuck, 19);
    const std::uint16_t otherConn = LinkBox(other, 19);
    const std::size_t linked = host_.Size();

    auto sent = FillUntilQueued(Link(), stuckConn);
    ASSERT_GT(Link().Record(stuckConn).queuedBytes, 0u) << "the box's window never filled";
    // The other box is served while frames keep piling up for the silent one.
    for (std::uint8_t i = 0; i < 5; ++i) {
        sent.push_back(NumberedFrame(sent.size()));
        Link().FrameSend(stuckConn, sent.back().data(), static_cast<std::uint16_t>(sent.back().size()));
        const auto frame = PatternPayload(100, i);
        Link().FrameSend(otherConn, frame.data(), static_cast<std::uint16_t>(frame.size()));
        EXPECT_EQ(other.ReadFrame(kWait), frame) << "frame " << int{i} << " to the other box";
    }
    EXPECT_EQ(Link().Record(stuckConn).state, CONN_LINKED);

    // Once the box reads, every frame arrives whole and in order (keep-alives in between).
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto frame = stuck.ReadFrame(kWait);
        ASSERT_TRUE(frame) << "frame " << i << " of " << sent.size();
        ASSERT_EQ(*frame, sent[i]) << "frame " << i;
    }
    EXPECT_TRUE(Eventually([&] { return Link().Record(stuckConn).queuedBytes == 0; }));
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break, {}, linked), 0u);
}

struct StuckCase {
    const char* what;
    std::chrono::milliseconds stallLimit;
    bool keepSending;
};

class StuckBoxTest : public LinkTest, public testing::WithParamInterface<StuckCase> {};

TEST_P(StuckBoxTest, IsCutAndReportedBrokenOnce) {
    PortwireTimings timings = FastTimings();
    timings.sendStallLimit = GetParam().stallLimit;
    Start(timings);
    FakeBox stuck("BOX-STUCK", "127.0.0.2");
    const std::uint16_t conn = LinkBox(stuck, 19);
    const std::size_t linked = host_.Size();
    auto sent = FillUntilQueued(Link(), conn);
    ASSERT_GT(Link().Record(conn).queuedBytes, 0u) << "the box's window never filled";
    if (GetParam().keepSending) {
        // Far more than the link holds for one box.
        for (int i = 0; i < 2000 && Link().Record(conn).state == CONN_LINKED; ++i) {
            const auto frame = NumberedFrame(sent.size() + static_cast<std::size_t>(i));
            Link().FrameSend(conn, frame.data(), static_cast<std::uint16_t>(frame.size()));
        }
    }
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, stuck.Name(), linked)) << GetParam().what;
    const auto record = Link().Record(conn);
    EXPECT_EQ(record.state, CONN_LOOKFOR);
    EXPECT_EQ(record.queuedBytes, 0u);
    EXPECT_TRUE(stuck.WaitPeerClose(kWait));
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break, {}, linked), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stuck, StuckBoxTest,
                         testing::Values(StuckCase{"the frames waiting pass the limit", 120s, true},
                                         StuckCase{"no byte moves for the stall limit", 300ms, false}),
                         [](const auto& info) { return info.index == 0 ? "Overflow" : "Stall"; });

}  // namespace
