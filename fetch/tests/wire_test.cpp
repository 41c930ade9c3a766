/*
 * Checks the wire format byte for byte. A packet is a 10-byte header holding the command
 * (little-endian), then the serial and the total length (big-endian), followed by attributes. Each
 * attribute is a little-endian 2-byte tag, then a big-endian 4-byte length that counts its own
 * 6-byte header, then the value. A record inside an attribute starts with a record version and N,
 * the count of length bytes that follow, and then the field texts in order; a long field takes two
 * length bytes. Parse results, the attribute walk, record refusal and the command tables are each
 * checked against fixed bytes.
 */
#include "fetch/include/cfilerecord.h"
#include "fetch/include/clogrecord.h"
#include "fetch/include/commandtables.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/cversionrecord.h"
#include "fetch/include/protocol.h"
#include "fetch/include/recordcodec.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters as bytes with no terminator, so Text("0") is the single byte of a
// one-digit field.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Joins the parts in order, so an expected encoding can be spelled piece by piece beside its
// comments.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The first version query of a run with Version 01.00.00: serial 2, since the start log record
// took serial 1.
const Bytes kVersionQuery = Concat({
    {0x02, 0x01},                    // 0: command 258, little-endian
    {0x00, 0x00, 0x00, 0x02},        // 2: serial 2
    {0x00, 0x00, 0x00, 0x28},        // 6: total length 40
    {0xE6, 0x00},                    // 10: tag 230, version record
    {0x00, 0x00, 0x00, 0x14},        // 12: attribute length 20
    {0x01, 0x03, 0x08, 0x00, 0x01},  // 16: record version 1, N = 3, lengths 8, 0, 1
    Text("01.00.00"),
    Text("0"),                 // 21: current version, (newest empty), flag
    {0x00, 0x00},              // 30: tag 0, result
    {0x00, 0x00, 0x00, 0x0A},  // 32: attribute length 10
    {0x00, 0x00, 0x00, 0x00},  // 36: value 0
});

TEST(Packet, TheVersionQueryIsBuiltByteForByte) {
    // Resetting to 1 makes the next NextSerial give 2, the serial the fixed bytes carry at offsets
    // 2 to 5.
    CPacket::ResetSerialForTest(1);
    CPacket packet(proto::kCmdVersionQuery, CPacket::NextSerial());
    // An empty newest version gives a zero length byte and no text, which is why the fixed bytes
    // list lengths 8, 0, 1.
    packet.AddRaw(proto::kTagVersionRecord, CVersionRecord{"01.00.00", "", 0}.Encode());
    packet.AddU32(proto::kTagResult, 0);
    EXPECT_EQ(packet.Bytes(), kVersionQuery);
}

TEST(Packet, TheVersionQueryReadsBack) {
    CPacket packet;
    // Exactly the 40 stated bytes read as Ok; the next test shows that one byte more or less does
    // not.
    ASSERT_EQ(packet.Read(kVersionQuery), CPacket::Parse::Ok);
    EXPECT_EQ(packet.Command(), 258);
    EXPECT_EQ(packet.Serial(), 2u);
    EXPECT_EQ(packet.FindU32(proto::kTagResult), 0u);
    auto raw = packet.FindRaw(proto::kTagVersionRecord);
    ASSERT_TRUE(raw.has_value());
    // The raw value is the 14-byte record: 5 header bytes plus 8 + 0 + 1 bytes of text.
    auto record = CVersionRecord::Decode(*raw);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->current, "01.00.00");
    EXPECT_EQ(record->newest, "");
    EXPECT_EQ(record->flag, 0);
    // A numeric attribute is found only with its own width.
    EXPECT_FALSE(packet.FindU16(proto::kTagResult).has_value());
}

TEST(Packet, TruncatedAndCorruptedCopiesGiveTheExactResult) {
    struct Case {
        const char* what;
        Bytes bytes;
        CPacket::Parse expected;
    };
    // A single byte beyond the stated total of 40 makes the whole read Bad.
    Bytes longer = kVersionQuery;
    longer.push_back(0);
    Bytes shortTotal = kVersionQuery;
    // Offset 9 is the low byte of the big-endian total length at offsets 6 to 9.
    shortTotal[9] = 0x09;  // total 9: shorter than the header
    // Input that is too short is Incomplete, while a stated total that disagrees with the bytes or
    // falls below the 10-byte header is Bad.
    const std::vector<Case> cases = {
        {"empty", {}, CPacket::Parse::Incomplete},
        {"half a header", Bytes(kVersionQuery.begin(), kVersionQuery.begin() + 5),
         CPacket::Parse::Incomplete},
        {"one byte short", Bytes(kVersionQuery.begin(), kVersionQuery.end() - 1), CPacket::Parse::Incomplete},
        {"one byte too many", longer, CPacket::Parse::Bad},
        {"total below the header", shortTotal, CPacket::Parse::Bad},
    };
    for (const Case& c : cases) {
        // A fresh packet for each case, so nothing from an earlier Read carries over.
        CPacket packet;
        EXPECT_EQ(packet.Read(c.bytes), c.expected) << c.what;
    }
}

// An attribute whose length is below 6 or runs past the packet stops the walk there: what came
// before is found, nothing after.
TEST(Packet, ABadAttributeLengthStopsTheWalk) {
    struct Case {
        const char* what;
        std::uint8_t length;  // the low byte of the second attribute's length (normally 0x0A)
    };
    // Offset 35 is the low byte of the result attribute's length (offsets 32 to 35). A value of 5
    // or 0 is below the 6-byte attribute header, and 11 would end the attribute at 30 + 11 = 41,
    // past the 40-byte packet.
    for (const Case c : {Case{"length 5", 5}, Case{"length 0", 0}, Case{"past the end", 11}}) {
        Bytes bytes = kVersionQuery;
        bytes[35] = c.length;
        CPacket packet;
        // The header is still valid, so the packet reads Ok even though its second attribute is
        // bad.
        ASSERT_EQ(packet.Read(bytes), CPacket::Parse::Ok) << c.what;
        EXPECT_TRUE(packet.FindRaw(proto::kTagVersionRecord).has_value()) << c.what;
        EXPECT_FALSE(packet.FindU32(proto::kTagResult).has_value()) << c.what;
        // The walk keeps the version record and drops everything from the bad attribute onward.
        EXPECT_EQ(packet.Attributes().size(), 1u) << c.what;
    }
    Bytes first = kVersionQuery;
    // Offset 15 is the low byte of the first attribute's length, so the walk stops before any
    // attribute.
    first[15] = 0xFF;  // the version record claims 255 bytes in a 40-byte packet
    CPacket packet;
    ASSERT_EQ(packet.Read(first), CPacket::Parse::Ok);
    EXPECT_FALSE(packet.FindRaw(proto::kTagVersionRecord).has_value());
    EXPECT_TRUE(packet.Attributes().empty());
}

// N = 7 counts length bytes, not fields: six fields, with the long text taking two bytes.
TEST(Records, ALongFieldOf300BytesTakesTheLengthBytes1And45) {
    CFileRecord record;
    record.name = "a.txt";
    // 300 is too large for one length byte, so the first byte carries the multiples of 255 and the
    // second the rest: 300 = 1 × 255 + 45.
    record.longText = std::string(300, 'x');
    const Bytes expected = Concat({
        {0x01, 0x07},        // version 1, N = 7
        {0x05, 0x00, 0x00},  // name 5, two empty texts
        {0x01, 0x2D},        // long text: 1 * 255 + 45 = 300
        {0x01, 0x01},        // number, flag
        Text("a.txt"),
        Text(std::string(300, 'x')),
        Text("0"),
        Text("0"),
    });
    // The number and the flag are encoded as decimal text, so a value of 0 becomes "0" with length
    // 1.
    EXPECT_EQ(record.Encode(), expected);
    auto back = CFileRecord::Decode(expected);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->longText.size(), 300u);
    EXPECT_EQ(back->name, "a.txt");
}

TEST(Records, TheLogRecordIsBuiltByteForByte) {
    // The address is stored as the decimal text of the integer: 0x7F000001 becomes "2130706433",
    // ten characters.
    CLogRecord record{"2026-12-13 05:43:55", "K4200fetch", "master进程启动", 0x7F000001, 3};
    const std::string line = "master进程启动";
    // N = 6 counts five fields plus one extra byte for the line, which is a long field; its length
    // is below 255, so its first length byte is 0.
    const Bytes expected = Concat({
        {0x01, 0x06},                                    // version 1, N = 6
        {19, 10},                                        // time, program
        {0x00, static_cast<std::uint8_t>(line.size())},  // the line, two length bytes
        {10, 1},                                         // address "2130706433", kind "3"
        Text("2026-12-13 05:43:55"),
        Text("K4200fetch"),
        Text(line),
        Text("2130706433"),
        Text("3"),
    });
    EXPECT_EQ(record.Encode(), expected);
    auto back = CLogRecord::Decode(expected);
    ASSERT_TRUE(back.has_value());
    // Decoding turns the decimal text back into the same integer.
    EXPECT_EQ(back->address, 0x7F000001u);
    EXPECT_EQ(back->line, line);
}

TEST(Records, DamagedRecordsAreRefused) {
    // A valid record that each case below damages in exactly one way.
    const Bytes good = CVersionRecord{"01.00.09", "01.00.10", 1}.Encode();
    ASSERT_TRUE(CVersionRecord::Decode(good).has_value());
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Offset 0 is the record version and offset 1 is N; any change to either must be refused.
    Bytes version2 = good;
    version2[0] = 2;
    Bytes fewLengths = good;
    fewLengths[1] = 2;
    Bytes longer = good;
    longer.push_back('x');
    Bytes tooLong = CVersionRecord{"01.00.09", "", 0}.Encode();
    // A newest version of 20 characters, one more than the field holds.
    Bytes over = Concat({{0x01, 0x03, 0x00, 20, 0x01}, Text(std::string(20, '9')), Text("0")});
    // The flag field holds a non-digit, while the two versions are validly empty.
    Bytes flagText = Concat({{0x01, 0x03, 0x00, 0x00, 0x01}, Text("x")});
    const std::vector<Case> cases = {
        {"empty", {}},
        {"record version 2", version2},
        {"N of 2", fewLengths},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"one byte too many", longer},
        {"a field over its maximum", over},
        {"a flag that is not a number", flagText},
    };
    // Each single damage makes Decode return nothing rather than a partial record.
    for (const Case& c : cases) EXPECT_FALSE(CVersionRecord::Decode(c.bytes).has_value()) << c.what;
    // A long field's second length byte is below 255.
    Bytes badLong = CFileRecord{"a", "", "", "", 0, 0}.Encode();
    // Offset 6 is the long text's second length byte (offsets 5 and 6), which comes after the
    // version, N and the three one-byte lengths.
    badLong[6] = 0xFF;
    EXPECT_FALSE(CFileRecord::Decode(badLong).has_value());
}

TEST(CommandTables, FramesMapToTheirTypeAndReceiver) {
    struct Case {
        std::uint16_t command;
        std::int32_t type;
        std::int32_t receiver;
    };
    // Fixed pairs of message type and receiver for each command, checked exactly as they stand.
    const Case cases[] = {
        {0, 3, 20},       {223, 123, 20}, {222, 122, 21}, {205, 105, 100000}, {259, 151, 100000},
        {50, 36, 100000}, {67, 34, 26},   {249, 148, 32}, {216, 126, 21},     {230, 129, 100000},
    };
    for (const Case& c : cases) {
        // The command is streamed into the failure message so the failing row is named.
        EXPECT_EQ(commandtables::MessageTypeOf(c.command), c.type) << c.command;
        EXPECT_EQ(commandtables::ReceiverOf(c.command), c.receiver) << c.command;
    }
}

}  // namespace
