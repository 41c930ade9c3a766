// The link's wire layouts, checked against bytes written out by hand.
#include "portwire/streambuffer.h"
#include "portwire/streamenvelope.h"
#include "portwire/udppacket.h"
#include "portwire/windowmessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins byte vectors in order. The cases use it to build packets from a magic or sync head plus
// literal bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Only the text's bytes, with no terminator; cases that need one add a 0 themselves.
Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(PortwireEnvelope, EncodesSyncHeadBigEndianLengthAndPayload) {
    const Bytes payload = {0xDE, 0xAD, 0xBE};
    std::uint8_t out[16] = {};
    // 4 sync bytes, 2 length bytes and 3 payload bytes give 9 bytes written.
    ASSERT_EQ(EncodeEnvelope(payload, out), 9u);
    const Bytes expected = {0x55, 0xAA, 0x55, 0xAA,  // 0: sync head
                            0x00, 0x03,              // 4: L = 3, big-endian
                            0xDE, 0xAD, 0xBE};       // 6: payload
    EXPECT_EQ(Bytes(out, out + 9), expected);
}

TEST(PortwireEnvelope, RefusesPayloadsBeyond2042AndShortBuffers) {
    std::vector<std::uint8_t> out(4096);
    // The largest payload, 2042 bytes, fills exactly 2048 bytes with the 6-byte head. One byte
    // more returns 0, as does a 3-byte payload into an 8-byte buffer when it needs 9.
    EXPECT_EQ(EncodeEnvelope(Bytes(2042), out), 2048u);
    EXPECT_EQ(EncodeEnvelope(Bytes(2043), out), 0u);
    std::uint8_t small[8];
    EXPECT_EQ(EncodeEnvelope(Bytes(3), small), 0u);
}

// payloadLength is reported as soon as the length is read, even while the payload is incomplete.
// consumed is non-zero only for a complete packet, where it equals 6 plus the payload length.
struct ParseCase {
    const char* what;
    Bytes held;
    EnvelopeStatus status;
    std::size_t payloadLength;
    std::size_t consumed;
};

class PortwireEnvelopeParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PortwireEnvelopeParse, JudgesTheFrontOfTheHeldBytes) {
    const ParseCase& c = GetParam();
    const EnvelopeParse result = ParseEnvelope(c.held);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.payloadLength, c.payloadLength) << c.what;
    EXPECT_EQ(result.consumed, c.consumed) << c.what;
}

const Bytes kSync = {0x55, 0xAA, 0x55, 0xAA};

// 0x07FA is 2042, the largest allowed length, so that case waits for more bytes. 0x07FB is 2043
// and is judged Bad from the header alone. The sync head must match byte for byte in this order.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortwireEnvelopeParse,
    testing::Values(
        ParseCase{"keep-alive", Cat({kSync, {0x00, 0x00}}), EnvelopeStatus::Complete, 0, 6},
        ParseCase{"one packet and the start of the next", Cat({kSync, {0x00, 0x02, 7, 8}, kSync}),
                  EnvelopeStatus::Complete, 2, 8},
        ParseCase{"five header bytes", Bytes{0x55, 0xAA, 0x55, 0xAA, 0x00}, EnvelopeStatus::Incomplete, 0, 0},
        ParseCase{"payload still arriving", Cat({kSync, {0x00, 0x04, 1, 2}}), EnvelopeStatus::Incomplete, 4,
                  0},
        ParseCase{"largest length, nothing of it yet", Cat({kSync, {0x07, 0xFA}}), EnvelopeStatus::Incomplete,
                  2042, 0},
        ParseCase{"length 2043 is bad at once", Cat({kSync, {0x07, 0xFB}}), EnvelopeStatus::Bad, 0, 0},
        ParseCase{"wrong sync head", Bytes{0x55, 0xAA, 0x55, 0xAB, 0x00, 0x00}, EnvelopeStatus::Bad, 0, 0},
        ParseCase{"sync head bytes in the other order", Bytes{0xAA, 0x55, 0xAA, 0x55, 0x00, 0x00},
                  EnvelopeStatus::Bad, 0, 0}));

// Appends as a receive would, at most piece bytes at a time and never beyond the room left, and
// takes every whole packet after each receive. False when the buffer ever had no room.
bool Received(StreamBuffer& stream, const Bytes& bytes, std::size_t piece, std::vector<Bytes>& payloads) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::span<std::uint8_t> space = stream.Space();
        // An empty Space means the buffer filled without a whole packet to hand out, which the
        // caller reports as failure.
        if (space.empty()) return false;
        const std::size_t n = std::min({piece, bytes.size() - at, space.size()});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, space.begin());
        stream.Commit(n);
        at += n;
        // Every complete packet is taken before Reclaim, as a receive loop would do, and each
        // payload is copied into an owned vector.
        for (StreamBuffer::Packet p = stream.Next(); p.status == EnvelopeStatus::Complete; p = stream.Next())
            payloads.emplace_back(p.payload.begin(), p.payload.end());
        // Reclaim runs after each drain. An empty buffer has room for exactly one largest packet,
        // so the stream below fits only if the room used by handed-out packets is won back.
        stream.Reclaim();
    }
    return true;
}

TEST(PortwireStreamBuffer, HandsOutWholePacketsAndAlwaysHasRoomForTheNextPart) {
    std::vector<std::uint8_t> largest(kMaxPacket);
    ASSERT_EQ(EncodeEnvelope(Bytes(kMaxPayload, 0x5A), largest), kMaxPacket);
    const Bytes stream = Cat({kSync, {0x00, 0x02, 1, 2}, kSync, {0x00, 0x00}, largest, kSync, {0x00, 0x01, 9}});
    // Pieces of 1 and 5 bytes split heads partway through. Pieces of 700 split the largest packet
    // over several receives. kMaxPacket lets one receive span packet boundaries.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{700}, kMaxPacket}) {
        StreamBuffer buffer;
        std::vector<Bytes> payloads;
        EXPECT_TRUE(Received(buffer, stream, piece, payloads)) << "no room in pieces of " << piece;
        // The keep-alive, with length 0, is handed out as an empty payload.
        EXPECT_EQ(payloads, (std::vector<Bytes>{{1, 2}, {}, Bytes(kMaxPayload, 0x5A), {9}})) << piece;
        EXPECT_EQ(buffer.Held(), 0u);
    }
}

TEST(PortwireStreamBuffer, ABadHeaderTakesNothing) {
    StreamBuffer buffer;
    const Bytes bad = Cat({kSync, {0x07, 0xFB}, Bytes(10)});
    std::copy(bad.begin(), bad.end(), buffer.Space().begin());
    buffer.Commit(bad.size());
    // Bad is reported without consuming anything. All 16 bytes (6 head and 10 more) stay held
    // until Clear, which gives back the full kMaxPacket room.
    EXPECT_EQ(buffer.Next().status, EnvelopeStatus::Bad);
    EXPECT_EQ(buffer.Held(), bad.size());
    buffer.Clear();
    EXPECT_EQ(buffer.Space().size(), kMaxPacket);
}

TEST(PortwireUdpPacket, ProgramPacketsMatchTheirLayouts) {
    // Each program packet is "TK4K", a command byte, a big-endian 2-byte length and the data. The
    // find-by-name length of 9 is the 8 characters plus a terminator. The invite length of 7 is 4
    // address bytes, 2 port bytes and one more byte.
    EXPECT_EQ(EncodeFindAll(), Cat({Text("TK4K"), {2, 0x00, 0x00}}));
    EXPECT_EQ(EncodeFindName("00-11-22"), Cat({Text("TK4K"), {2, 0x00, 0x09}, Text("00-11-22"), {0}}));
    // Invite: program IP 127.0.0.1 in network order, TCP port 3721 = 0x0E89, the byte 20.
    EXPECT_EQ(EncodeInvite(0x0100007Fu, 3721),
              Cat({Text("TK4K"), {1, 0x00, 0x07}, {127, 0, 0, 1}, {0x0E, 0x89}, {20}}));
    EXPECT_EQ(EncodeCut(), Cat({Text("TK4K"), {3, 0x00, 0x00}}));
    // The trace switch carries two data bytes; the first is 1 for on and 0 for off.
    EXPECT_EQ(EncodeTraceSwitch(true), Cat({Text("TK4K"), {5, 0x00, 0x02}, {1, 0}}));
    EXPECT_EQ(EncodeTraceSwitch(false), Cat({Text("TK4K"), {5, 0x00, 0x02}, {0, 0}}));
}

TEST(PortwireUdpPacket, BoxReadsTheProgramsPackets) {
    // A decoded packet points into its datagram, so every datagram is kept while it is read.
    const Bytes inviteDatagram = EncodeInvite(0x0300007Fu, 3721);
    const UdpDecode invite = DecodeHostPacket(inviteDatagram);
    ASSERT_EQ(invite.status, UdpStatus::Ok);
    ASSERT_EQ(invite.packet.code, kCmdInvite);
    const auto data = DecodeInvite(invite.packet.data);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->hostIpNetworkOrder, 0x0300007Fu);
    EXPECT_EQ(data->tcpPort, 3721);
    // Five bytes are fewer than the 7 an invite carries, so the decode gives nothing.
    EXPECT_FALSE(DecodeInvite(Bytes{127, 0, 0, 1, 0x0E}));

    const Bytes findName = EncodeFindName("BOX-7"), findAll = EncodeFindAll(),
                trace = EncodeTraceSwitch(true);
    EXPECT_EQ(DecodeFindName(DecodeHostPacket(findName).packet.data), "BOX-7");
    // The find-all packet has no data and decodes as an empty name.
    EXPECT_EQ(DecodeFindName(DecodeHostPacket(findAll).packet.data), "");
    EXPECT_EQ(DecodeTraceSwitch(DecodeHostPacket(trace).packet.data), true);
    // An announcement carries the box's magic, so decoding it as a program packet reports
    // WrongMagic.
    EXPECT_EQ(DecodeHostPacket(EncodeAnnouncement("X", 20)).status, UdpStatus::WrongMagic);
}

TEST(PortwireUdpPacket, BoxPacketWithLengthBeyondTheDatagramIsShort) {
    // Header claims 9 data bytes, 3 arrived.
    const Bytes datagram = Cat({Text("EIA "), {0, 0x00, 0x09}, {2, 'A', 0}});
    // The 7-byte header is "EIA ", code 0 and length 9; only 3 data bytes follow, so the status is
    // Short.
    EXPECT_EQ(DecodeBoxPacket(datagram).status, UdpStatus::Short);
    // Three bytes do not even hold the 4-byte magic.
    EXPECT_EQ(DecodeBoxPacket(Text("EIA")).status, UdpStatus::Short);
    EXPECT_EQ(DecodeBoxPacket(Text("XYZW\x00\x00\x00")).status, UdpStatus::WrongMagic);
    // MagicText yields the four magic characters even when they are wrong.
    EXPECT_EQ(MagicText(Text("XYZW\x00\x00\x00")), "XYZW");
}

// data starts with the byte 2, then the terminated name, then an optional version byte.
// middleFrame is derived by the decoder from the version.
struct AnnounceCase {
    const char* what;
    Bytes data;  // the data after the 7-byte header
    bool isAnnouncement;
    std::string name;
    std::uint8_t version;
    bool middleFrame;
};

class PortwireAnnouncement : public testing::TestWithParam<AnnounceCase> {};

TEST_P(PortwireAnnouncement, ReadsNameAndVersion) {
    const AnnounceCase& c = GetParam();
    const auto announcement = DecodeAnnouncement(c.data);
    ASSERT_EQ(announcement.has_value(), c.isAnnouncement) << c.what;
    if (!announcement) return;
    EXPECT_EQ(announcement->name, c.name) << c.what;
    EXPECT_EQ(announcement->version, c.version) << c.what;
    EXPECT_EQ(announcement->middleFrame, c.middleFrame) << c.what;
}

// Version 20 sets middleFrame and version 19 does not. A 17-character name still takes the version
// byte that follows it, while an 18-character name reads version 0 even though a byte follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortwireAnnouncement,
    testing::Values(
        AnnounceCase{"version 20 sends interim bills", Cat({{2}, Text("BOX"), {0, 20}}), true, "BOX", 20,
                     true},
        AnnounceCase{"version 19 does not", Cat({{2}, Text("BOX"), {0, 19}}), true, "BOX", 19, false},
        AnnounceCase{"no version byte", Cat({{2}, Text("BOX"), {0}}), true, "BOX", 0, false},
        AnnounceCase{"17 characters carry a version", Cat({{2}, Text("00-0A-0B-0C-0D-0E"), {0, 20}}), true,
                     "00-0A-0B-0C-0D-0E", 20, true},
        AnnounceCase{"18 characters announce no version", Cat({{2}, Text("00-0A-0B-0C-0D-0EX"), {0, 20}}),
                     true, "00-0A-0B-0C-0D-0EX", 0, false},
        AnnounceCase{"first data byte not 2", Cat({{3}, Text("BOX"), {0, 20}}), false, "", 0, false},
        AnnounceCase{"two bytes are too short", Bytes{2, 'A'}, false, "", 0, false}));

TEST(PortwireUdpPacket, BoxPacketsRoundTrip) {
    const Bytes datagram = EncodeBoxName(kIdBoxReset, "BOX-1");
    const UdpDecode reset = DecodeBoxPacket(datagram);
    ASSERT_EQ(reset.status, UdpStatus::Ok);
    EXPECT_EQ(reset.packet.code, kIdBoxReset);
    EXPECT_EQ(DecodeBoxName(reset.packet.data), "BOX-1");
    // The box trace uses code 16, and its length of 3 is "hi" plus the terminator.
    EXPECT_EQ(EncodeBoxTrace("hi"), Cat({Text("EIA "), {16, 0x00, 0x03}, Text("hi"), {0}}));
    // The last byte of a trace text is its terminator, whatever it holds.
    EXPECT_EQ(DecodeBoxTrace(Text("hello!")), "hello");
}

TEST(PortwireWindowMessage, LayoutAndRoundTrip) {
    const Bytes encoded = EncodeWindowMessage({1126, 1, "BOX"});
    // Message 1126 is 0x0466 in four big-endian bytes, then wParam in four bytes, the lParam
    // length in two, and lParam without a terminator.
    const Bytes expected = {0x00, 0x00, 0x04, 0x66,  // 0: message 1126
                            0x00, 0x00, 0x00, 0x01,  // 4: wParam 1
                            0x00, 0x03,              // 8: lParam length
                            'B',  'O',  'X'};        // 10: lParam
    EXPECT_EQ(encoded, expected);
    const auto decoded = DecodeWindowMessage(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->message, 1126u);
    EXPECT_EQ(decoded->wParam, 1u);
    EXPECT_EQ(decoded->lParam, "BOX");
    // Dropping the last byte leaves fewer bytes than the length promises, so the decode fails.
    EXPECT_FALSE(DecodeWindowMessage(Bytes(encoded.begin(), encoded.end() - 1)));

    // Copy data is four zero bytes, then the text and a terminating 0; two bytes are too short to
    // decode.
    EXPECT_EQ(EncodeCopyData("ab"), (Bytes{0, 0, 0, 0, 'a', 'b', 0}));
    EXPECT_EQ(DecodeCopyData(EncodeCopyData("line")), "line");
    EXPECT_FALSE(DecodeCopyData(Bytes{0, 0}));
}

}  // namespace
