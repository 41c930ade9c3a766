/*
 * Tests the in-place byte-order conversion of frames and the date formatting used for tickets.
 * ConvertToHostBYTEs handles frames arriving from a box, and ConvertToNtBYTEs handles frames sent
 * to one. Each call writes level-0 Begin and End marks, with the body conversion's marks nested
 * inside. The tests check which body fields are swapped for each module and command, and which
 * bytes are left as they are. They also check that a buffer cut short inside a body fails without
 * being touched, and how ConvertDateFormat fills a fixed ticket-time buffer from box text of any
 * length.
 */
#include "frames/frameconvert.h"
#include "frames/framecodec.h"
#include "frames/tests/framestestutil.h"

#include <gtest/gtest.h>

using namespace framestest;

namespace {

// Builds the level-0 Begin and End pair that a conversion with no nested body conversion writes.
std::vector<std::string> Marks(const char* name) {
    return {std::string("level_00| Begin ") + name, std::string("level_00| End ") + name};
}

TEST(FrameConvert, HostConversionNestsTheBodyConversionInItsTraceMarks) {
    CommFrameBill bill;
    // The frame is built in network order, as a box sends it; srcMpe MPE_BILL routes the body to
    // ConvertBillToHostBYTEs.
    FrameBytes frame = EncodeBillFrame({1, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0}, {255, 255, CMD_BILL},
                                       bill, ByteOrder::Network);
    RecordingSink sink;
    EXPECT_TRUE(ConvertToHostBYTEs(frame, sink));
    const std::vector<std::string> billLines = {
        "level_00| Begin ConvertToHostBYTEs", "level_00| Begin ConvertBillToHostBYTEs",
        "level_00| End ConvertBillToHostBYTEs", "level_00| End ConvertToHostBYTEs"};
    EXPECT_EQ(sink.lines, billLines);

    FrameBytes port = EncodeFrame({1, MPE_PORTCMD, HOST_PROCESSOR_ID, MPE_HOST, 0},
                                  {255, 255, CMD_EIA_ONLINE}, ByteOrder::Network);
    sink.lines.clear();
    EXPECT_TRUE(ConvertToHostBYTEs(port, sink));
    const std::vector<std::string> portLines = {
        "level_00| Begin ConvertToHostBYTEs", "level_00| Begin ConvertPortToHostBYTEs",
        "level_00| End ConvertPortToHostBYTEs", "level_00| End ConvertToHostBYTEs"};
    EXPECT_EQ(sink.lines, portLines);

    // With a threshold of 1, Wants rejects level 0, so none of the marks reach the sink.
    RecordingSink quiet(1);
    ConvertToHostBYTEs(port, quiet);
    EXPECT_TRUE(quiet.lines.empty()) << "the marks are level 0";

    // This outgoing frame is in host order with dstMpe MPE_PORTCMD and command 0x10; only the
    // outer marks are expected, so no body conversion runs for this command.
    FrameBytes out =
        EncodeFrame({HOST_PROCESSOR_ID, MPE_HOST, 3, MPE_PORTCMD, 0}, {255, 255, 0x10}, ByteOrder::Host);
    sink.lines.clear();
    EXPECT_TRUE(ConvertToNtBYTEs(out, sink));
    EXPECT_EQ(sink.lines, Marks("ConvertToNtBYTEs"));
}

TEST(FrameConvert, BillOfAnotherCommandConvertsOnlyItsCsn) {
    // The frame is written byte by byte in network order: five 4-byte header fields, three command
    // bytes at offset 20, and the body from offset 23.
    FrameBytes frame = Cat({
        {0x00, 0x00, 0x00, 0x01},  //  0 srcProcessorId 1
        {0x00, 0x00, 0x00, 0x25},  //  4 srcMpe 37
        {0xFF, 0xFF, 0xFF, 0xFF},  //  8 dstProcessorId
        {0x00, 0x00, 0x00, 0x00},  // 12 dstMpe 0
        {0x00, 0x00, 0x00, 0x0B},  // 16 ulSize 11
        {0xFF, 0xFF, 0x09},        // 20 single command, ucCmd 9
        {0x11, 0x22, 0x33, 0x44},  // 23 ulCsn 0x11223344
        {0xAA, 0xBB, 0xCC, 0xDD},  // 27 would be ulBillCsn in a bill of ucCmd 1
    });
    RecordingSink quiet(99);
    ASSERT_TRUE(ConvertToHostBYTEs(frame, quiet));
    // The source module field was swapped to host order, so its bytes 00 00 00 25 now read back as
    // 37, which is MPE_BILL.
    EXPECT_EQ(DecodeLayer3(frame, ByteOrder::Host).value.srcMpe, MPE_BILL);
    EXPECT_EQ(DecodeBillCsn(frame, ByteOrder::Host).value, 0x11223344u);
    // The command is 9, not a bill, so the four bytes after ulCsn keep their wire order.
    EXPECT_EQ(FrameBytes(frame.begin() + 27, frame.end()), (FrameBytes{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST(FrameConvert, PortBodiesConvertOnlyTheirNumbers) {
    // A lock result stays as the box sent it; a status report gets its box number and count.
    CommFrameEiaLockResult result;
    result.m_nPort_NUM = 2;
    const FrameBytes resultWire = EncodeEiaLockResultFrame({1, MPE_PORTCMD, HOST_PROCESSOR_ID, 0, 0},
                                                           {255, 255, CMD_EIA_LOCK_RESULT}, result);
    FrameBytes converted = resultWire;
    RecordingSink quiet(99);
    ConvertToHostBYTEs(converted, quiet);
    // Everything from offset 20 (the command bytes and the whole lock-result body) matches the
    // wire bytes exactly.
    EXPECT_TRUE(std::equal(resultWire.begin() + 20, resultWire.end(), converted.begin() + 20));

    CommFramePortStatus status;
    status.m_nEIA_NO = 0x0102;
    status.m_nPort_NUM = 0x01020304;
    status.m_nPortNo[0] = 0x44;
    FrameBytes report = EncodePortStatusFrame({1, MPE_PORTCMD, HOST_PROCESSOR_ID, 0, 0},
                                              {255, 255, CMD_PORT_STATUS_REPORT}, status, ByteOrder::Network);
    ConvertToHostBYTEs(report, quiet);
    // Decoding the converted report in host order gives back the struct that was encoded, so every
    // field the decoder reads is now in host order.
    EXPECT_EQ(DecodePortStatus(report, ByteOrder::Host).value, status);
}

TEST(FrameConvert, SendConversionChoosesTheBodyByTheUnconvertedDestination) {
    // dstMpe 53 but not a lock command: only the header is converted.
    CommFramePortCmd answer;
    answer.m_nEIA_NO = 0x0102;
    // The header is in host order; dstMpe is MPE_PORTCMD, but CMD_PORT_LOCK_ANSWER picks no body
    // conversion.
    FrameBytes frame = EncodePortCmdFrame({HOST_PROCESSOR_ID, 0, 1, MPE_PORTCMD, 0},
                                          {255, 255, CMD_PORT_LOCK_ANSWER}, answer, ByteOrder::Host);
    // A copy of the body (offset 23 onward) is kept to show afterwards that it was not swapped.
    const FrameBytes body(frame.begin() + 23, frame.end());
    RecordingSink quiet(99);
    ASSERT_TRUE(ConvertToNtBYTEs(frame, quiet));
    EXPECT_EQ(FrameBytes(frame.begin() + 23, frame.end()), body);
    // Reading the header in network order gives back dstMpe, so the header itself was converted.
    EXPECT_EQ(DecodeLayer3(frame, ByteOrder::Network).value.dstMpe, MPE_PORTCMD);
}

TEST(FrameConvert, ShortBufferIsNeverWrittenPastItsEnd) {
    // The 26 bytes are a bill header (ulSize 0x69 = 105), the bill command at 20 to 22, two bytes
    // of ulCsn at 23 and 24, and a guard byte 0xEE at 25 that lies outside the 25-byte span passed
    // in.
    FrameBytes storage = {0, 0, 0, 1, 0, 0, 0,    0x25, 0xFF, 0xFF, 0xFF, 0xFF, 0,
                          0, 0, 0, 0, 0, 0, 0x69, 0xFF, 0xFF, 0x01, 0x01, 0x02, 0xEE};
    RecordingSink quiet(99);
    // The bill body is cut inside ulCsn: nothing of the body is touched and the call fails.
    EXPECT_FALSE(ConvertToHostBYTEs(std::span<std::uint8_t>(storage).first(25), quiet));
    // The partial ulCsn keeps its first byte unchanged, so the call swapped nothing in the body.
    EXPECT_EQ(storage[23], 0x01);
    EXPECT_EQ(storage[25], 0xEE);
}

struct DateCase {
    const char* box;
    const char* shown;
};

// The box text YYYYMMDDhhmmss becomes "YYYY-MM-DD hh:mm:ss". Missing digits leave their slot empty
// but keep the separators: "2024" gives "2024-- ::". Extra input beyond 14 characters is ignored.
TEST(FrameConvert, BoxTimeBecomesTheTicketTimeFormat) {
    const DateCase cases[] = {
        {"20240301120205", "2024-03-01 12:02:05"},
        {"19991231235959", "1999-12-31 23:59:59"},
        {"2024030112", "2024-03-01 12::"},
        {"2024", "2024-- ::"},
        {"", "-- ::"},
        {"202403011202059", "2024-03-01 12:02:05"},  // all 15 bytes are digits: the last is dropped
    };
    for (const DateCase& c : cases) {
        char out[kTicketTimeSize];
        // The buffer is pre-filled with 'x', so any byte left unwritten, or a missing terminator,
        // would show in the comparison.
        std::fill(std::begin(out), std::end(out), 'x');
        RecordingSink sink;
        ConvertDateFormat(c.box, out, sink);
        EXPECT_STREQ(out, c.shown) << c.box;
        EXPECT_EQ(out[kTicketTimeSize - 1], '\0');
        EXPECT_EQ(sink.lines, Marks("ConvertDateFormat"));
    }
}

}  // namespace
