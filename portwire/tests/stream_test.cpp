// Cutting a box's TCP stream into frames, however the stream arrives.
#include "portwire/tests/linktest.h"

#include "portwire/streamenvelope.h"

namespace {

// Wraps a payload in the stream envelope. The buffer starts at the largest packet size and is
// shrunk to the byte count EncodeEnvelope returns. An empty payload gives a keep-alive.
std::vector<std::uint8_t> Envelope(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> packet(kMaxPacket);
    packet.resize(EncodeEnvelope(payload, packet));
    return packet;
}

struct CutCase {
    const char* what;
    // The cuts must be ascending and below the stream size, because each write is cut minus the
    // previous cut.
    std::vector<std::size_t> cuts;  // offsets into the stream where a new write starts
    // When set, every byte goes out in a write of its own, in addition to any listed cuts.
    bool everyByte = false;
};

class StreamCutTest : public LinkTest, public testing::WithParamInterface<CutCase> {};

TEST_P(StreamCutTest, GivesTheSameFrames) {
    Start();
    FakeBox box("BOX-S", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);
    const std::size_t linked = host_.Size();
    const std::vector<std::vector<std::uint8_t>> frames = {PatternPayload(30, 1), PatternPayload(125, 2),
                                                           PatternPayload(1, 3)};
    // Three frames with a keep-alive between the second and the third: 36 + 131 + 6 + 7 bytes.
    std::vector<std::uint8_t> stream;
    // The parts are appended in order, so the packets start at offsets 0, 36, 167 (the keep-alive)
    // and 173, and the stream is 180 bytes long.
    for (const auto& part : {Envelope(frames[0]), Envelope(frames[1]), Envelope({}), Envelope(frames[2])}) {
        stream.insert(stream.end(), part.begin(), part.end());
    }
    std::vector<std::size_t> cuts = GetParam().cuts;
    if (GetParam().everyByte) {
        // Cuts at 1, 2, …, 179 put each byte into its own write.
        for (std::size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
    }
    // The end of the stream is always the last cut, so the final piece is sent as well.
    cuts.push_back(stream.size());
    std::size_t start = 0;
    for (const std::size_t cut : cuts) {
        // Sends the bytes from the previous cut up to this one. With the cuts {96, 180}, the
        // writes are bytes 0–95 and 96–179.
        ASSERT_TRUE(box.SendRaw({stream.data() + start, cut - start}));
        start = cut;
        // Gives the link time to receive each piece on its own.
        std::this_thread::sleep_for(GetParam().everyByte ? 2ms : 30ms);
    }
    // Three frames are expected. The keep-alive between the second and third frames produces no
    // Frame event.
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Frame, frames.size(), kWait));
    std::vector<std::vector<std::uint8_t>> received;
    for (const HostEvent& event : host_.Events()) {
        if (event.kind != HostEvent::Kind::Frame) continue;
        EXPECT_EQ(event.connNo, conn);
        received.push_back(event.frame);
    }
    // The frames must arrive whole and in order, however the stream was split.
    EXPECT_EQ(received, frames) << GetParam().what;
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break, {}, linked), 0u);
}

// Case1 cuts at 96, inside the 131-byte second packet. Case2 cuts at 3 and 41, inside the first
// and second headers, and at 175, two bytes into the header of the last packet, which starts at
// 173.
INSTANTIATE_TEST_SUITE_P(Cuts, StreamCutTest,
                         testing::Values(CutCase{"every packet in one receive", {}},
                                         CutCase{"one packet split over two receives", {36 + 60}},
                                         CutCase{"cut inside envelope headers",
                                                 {3, 36 + 5, 36 + 131 + 6 + 2}},
                                         CutCase{"byte by byte", {}, true}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A header the link must refuse. The test follows it with 40 filler bytes.
struct BadHeaderCase {
    const char* what;
    std::vector<std::uint8_t> header;
};

class BadHeaderTest : public LinkTest, public testing::WithParamInterface<BadHeaderCase> {};

TEST_P(BadHeaderTest, ResetsTheLinkAndLooksForTheBox) {
    Start();
    FakeBox box("BOX-H", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);
    const std::size_t linked = host_.Size();
    // A good frame first: it is delivered, the bad header after it is not.
    ASSERT_TRUE(box.SendPacket(PatternPayload(40, 1)));
    std::vector<std::uint8_t> bad = GetParam().header;
    bad.resize(bad.size() + 40, 0x11);
    ASSERT_TRUE(box.SendRaw(bad));

    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, box.Name(), linked)) << GetParam().what;
    // Only the good 40-byte frame sent before the bad header reaches the host.
    EXPECT_EQ(host_.Count(HostEvent::Kind::Frame), 1u);
    EXPECT_TRUE(box.WaitPeerClose(kWait));
    EXPECT_EQ(Link().Record(conn).state, CONN_LOOKFOR);
    EXPECT_TRUE(box.WaitHostPacket(kCmdCut, kWait));
    EXPECT_TRUE(box.WaitHostPacket(kCmdCut, kWait)) << "the cut packet goes out twice";
    EXPECT_TRUE(box.WaitHostPacket(kCmdFind, kWait)) << "the box is looked for";
}

// The first two headers carry the usual sync bytes but the lengths 2043 and 65535. The third has
// 0x00 where the others have their fourth sync byte 0xAA.
INSTANTIATE_TEST_SUITE_P(Headers, BadHeaderTest,
                         testing::Values(BadHeaderCase{"length 2043", {0x55, 0xAA, 0x55, 0xAA, 0x07, 0xFB}},
                                         BadHeaderCase{"length 65535", {0x55, 0xAA, 0x55, 0xAA, 0xFF, 0xFF}},
                                         BadHeaderCase{"wrong sync head",
                                                       {0x55, 0xAA, 0x55, 0x00, 0x00, 0x10}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(LinkTest, ConnectionFromAnUnknownAddressIsRefused) {
    Start();
    FakeBox known("BOX-K", "127.0.0.2");
    // Auto-invite is off, so the known box stays found and is never invited.
    host_.SetAutoInvite(false);
    known.Announce(20);
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Find, kWait, known.Name()));

    FakeBox stranger("BOX-X", "127.0.0.9");
    ASSERT_TRUE(stranger.Connect(0x0100007Fu, kHostTcpPort));
    EXPECT_TRUE(stranger.WaitPeerClose(kWait))
        << "the program closes a link from an address it does not know";
    EXPECT_EQ(host_.Count(HostEvent::Kind::Connect), 0u);
    // The refused connection leaves the known box's record as it was.
    EXPECT_EQ(Link().Record(*host_.ConnOf(known.Name())).state, CONN_FOUND);
}

TEST_F(LinkTest, BoxThatConnectsAgainReplacesItsOldLink) {
    Start();
    FakeBox box("BOX-R", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);
    const std::size_t linked = host_.Size();
    // A second box with the same name and address connects while the first one is still linked.
    FakeBox again("BOX-R", "127.0.0.2");
    ASSERT_TRUE(again.Connect(0x0100007Fu, kHostTcpPort));
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 2, kWait));
    EXPECT_TRUE(box.WaitPeerClose(kWait)) << "the old link is closed, not leaked";
    const auto events = host_.Events();
    // Exactly two events follow the linking: the old link's break, then the new connection.
    ASSERT_EQ(events.size(), linked + 2);
    EXPECT_EQ(events[linked].kind, HostEvent::Kind::Break) << "the old link's break comes first";
    EXPECT_EQ(events[linked].name, box.Name());
    EXPECT_EQ(events[linked + 1].kind, HostEvent::Kind::Connect);
    const auto frame = PatternPayload(10, 4);
    // The record number is unchanged, and frames sent to it now reach the new connection.
    Link().FrameSend(conn, frame.data(), 10);
    EXPECT_EQ(again.ReadFrame(kWait), frame);
}

}  // namespace
