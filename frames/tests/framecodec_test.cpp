// Frames as boxes send them, written out byte by byte from the layouts, decoded from the wire,
// decoded again after the program's in-place conversion, and encoded back.
#include "frames/framecodec.h"
#include "frames/framereceive.h"
#include "frames/tests/framestestutil.h"

#include <gtest/gtest.h>

using namespace framestest;

namespace {

// The headers of a frame from a box's module to the program.
FrameBytes BoxHead(std::uint8_t srcMpe, std::uint8_t ulSize, std::uint8_t csn, std::uint8_t board,
                   std::uint8_t cmd) {
    // Layer-3 fields are 32-bit big-endian and the command header is three single bytes, 23 bytes
    // in all; srcMpe and ulSize fill only their low byte, so both stay below 256 here.
    return {
        0x0A,  0x00, 0x00, 0x01,    //  0 srcProcessorId 0x0A000001
        0x00,  0x00, 0x00, srcMpe,  //  4 srcMpe
        0xFF,  0xFF, 0xFF, 0xFF,    //  8 dstProcessorId 0xFFFFFFFF: the program
        0x00,  0x00, 0x00, 0x00,    // 12 dstMpe 0: the program
        0x00,  0x00, 0x00, ulSize,  // 16 ulSize
        csn,                        // 20 ucCmdCsn
        board,                      // 21 ucBoardType
        cmd,                        // 22 ucCmd
    };
}

// ulSize is left 0, yet the encoding tests below expect the exact wire bytes, so the encoders must
// write ulSize from the body themselves.
CommFrameLayer3 BoxLayer3(std::uint32_t srcMpe) {
    return {0x0A000001, srcMpe, HOST_PROCESSOR_ID, MPE_HOST, 0};
}

// 125 bytes: 20 of layer 3 plus ulSize 105, which is 3 command bytes and a 102-byte body running
// from offset 23 to 124.
const FrameBytes kBillWire = Cat({
    BoxHead(37, 105, 7, 9, 0x01),  //  0 bill module, ulSize 105, ucCmdCsn 7, ucBoardType 9, bill
    {0x01, 0x02, 0x03, 0x04},      // 23 ulCsn 0x01020304
    {0x00, 0x00, 0xA1, 0xB2},      // 27 ulBillCsn 0xA1B2
    {0x01, 0x02},                  // 31 usEIA_no 0x0102
    {0x05},                        // 33 usPortNo 5
    {0x01},                        // 34 usValidFlag 1: call ended
    Text("8001", 20),              // 35 szCaller
    Text("01066778899", 28),       // 55 szCalled
    Text("20240301120000", 15),    // 83 stStartTime
    Text("20240301120205", 15),    // 98 stEndTime
    {0x00, 0x00, 0x00, 0x7D},      // 113 ulTimeSpan 125
    {0x00, 0x00, 0x00, 0x03},      // 117 ulTotalCount 3
    {0x00, 0x01, 0x23, 0x45},      // 121 ulTotalFee 0x12345
});

// The bill that kBillWire must decode to, field for field, from either byte order.
CommFrameBill ExpectedBill() {
    CommFrameBill bill;
    bill.ulCsn = 0x01020304;
    bill.ulBillCsn = 0xA1B2;
    bill.usEIA_no = 0x0102;
    bill.usPortNo = 5;
    bill.usValidFlag = 1;
    SetFieldText(bill.szCaller, "8001");
    SetFieldText(bill.szCalled, "01066778899");
    SetFieldText(bill.stStartTime, "20240301120000");
    SetFieldText(bill.stEndTime, "20240301120205");
    bill.ulTimeSpan = 125;
    bill.ulTotalCount = 3;
    bill.ulTotalFee = 0x12345;
    return bill;
}

// 58 bytes: ulSize 38 is 3 command bytes plus a body of 2 + 32 + 1.
const FrameBytes kDomainNameWire = Cat({
    BoxHead(53, 38, 255, 255, 0x20),  //  0 port module, ulSize 38, single, domain-name answer
    {0x00, 0x0C},                     // 23 m_nEIA_NO 12
    Text("SHOP-EIA-01", 32),          // 25 m_cDomain_Name
    {0x01},                           // 57 m_nValidFlag 1 (carried only)
});

// 27 bytes: ulSize 7 leaves a 4-byte answer body, with no reserved bytes after the flag.
const FrameBytes kLockAnswerWire = Cat({
    BoxHead(53, 7, 255, 255, 0x23),  //  0 port module, ulSize 7, close-lock answer
    {0x01, 0x0C},                    // 23 m_nEIA_NO 0x010C
    {0x04},                          // 25 m_nPortNo 4
    {0x02},                          // 26 m_nValidFlag 2: failed
});

// 222 bytes: ulSize 202 less 3 leaves 199, which is 2 + 4 + 64 + 1 + 64 + 64 for the number,
// count, port list, flag, status and manager arrays.
const FrameBytes kPortStatusWire = Cat({
    BoxHead(53, 202, 255, 255, 0x24),  //  0 port module, ulSize 202, port status report
    {0x00, 0x0C},                      // 23 m_nEIA_NO 12
    {0x00, 0x00, 0x00, 0x03},          // 25 m_nPort_NUM 3
    {0x00, 0x01, 0x07},
    Repeat(0, 61),  // 29 m_nPortNo: 0, 1, 7, rest unused
    {0x00},         // 93 m_nValidFlag 0: report valid
    {0x01, 0x02, 0x03},
    Repeat(0, 61),  // 94 m_nStatus: off hook, on hook, fault
    {'1', '2', '2'},
    Repeat(0, 61),  // 158 m_nManager: unlocked, locked, locked
});

// m_nPortNo[0] and every entry past the third keep the struct's defaults, so the equality checks
// hold only while those defaults match the zero bytes of kPortStatusWire.
CommFramePortStatus ExpectedPortStatus() {
    CommFramePortStatus s;
    s.m_nEIA_NO = 12;
    s.m_nPort_NUM = 3;
    s.m_nPortNo[1] = 1;
    s.m_nPortNo[2] = 7;
    s.m_nValidFlag = 0;
    s.m_nStatus[0] = PORT_OFF_HOOK;
    s.m_nStatus[1] = PORT_ON_HOOK;
    s.m_nStatus[2] = PORT_HOOK_FAULT;
    s.m_nManager[0] = PORT_UNLOCKED;
    s.m_nManager[1] = PORT_LOCKED;
    s.m_nManager[2] = PORT_LOCKED;
    return s;
}

// 158 bytes: a 135-byte body of 2 + 4 + 1 + 64 + 64, with 0xFF filling the unused list and flag
// entries.
const FrameBytes kLockResultWire = Cat({
    BoxHead(53, 138, 255, 255, 0x32),  //  0 port module, ulSize 138, whole-box lock result
    {0x0C, 0x00},                      // 23 EIA number 12, little-endian
    {0x02, 0x00, 0x00, 0x00},          // 25 count 2, little-endian
    {'2'},                             // 29 kind: lock
    {0x03, 0x09},
    Repeat(0xFF, 62),  // 30 port list: 3, 9, rest unused
    {0x00, 0x01},
    Repeat(0xFF, 62),  // 94 failure flags: port 3 done, port 9 failed
});

CommFrameEiaLockResult ExpectedLockResult() {
    CommFrameEiaLockResult r;
    r.m_nEIA_NO = 12;
    r.m_nPort_NUM = 2;
    r.m_nLockKind = PORT_LOCKED;
    // Unused entries are set first so they compare equal to the 0xFF filler of kLockResultWire,
    // then the two used ones are overwritten.
    for (std::size_t i = 0; i < kMaxPortEntries; ++i) r.m_nPortNo[i] = r.m_nFailFlag[i] = UNUSED_ENTRY;
    r.m_nPortNo[0] = 3;
    r.m_nPortNo[1] = 9;
    r.m_nFailFlag[0] = 0;
    r.m_nFailFlag[1] = 1;
    return r;
}

// The frame as the program holds it after receiving: converted in place to host order.
FrameBytes Received(const FrameBytes& wire) {
    RecordingSink quiet(99);
    Decoded<ReceivedFrame> received = ReceiveFrame(wire, quiet);
    // On failure the returned bytes are empty, and the error's text names the check that refused
    // the frame.
    EXPECT_TRUE(received.Ok()) << FrameErrorText(received.error);
    return received.value.bytes;
}

TEST(FrameCodec, BillFrameReadsTheSameFromTheWireAndAfterConversion) {
    ASSERT_EQ(kBillWire.size(), 125u);
    Decoded<CommFrameBill> wire = DecodeBill(kBillWire, ByteOrder::Network);
    ASSERT_TRUE(wire.Ok());
    EXPECT_EQ(wire.value, ExpectedBill());
    EXPECT_EQ(DecodeLayer3(kBillWire, ByteOrder::Network).value,
              (CommFrameLayer3{0x0A000001, 37, 0xFFFFFFFF, 0, 105}));
    EXPECT_EQ(DecodeCmd(kBillWire).value, (CommFrameCmd{7, 9, CMD_BILL}));

    const FrameBytes host = Received(kBillWire);
    Decoded<CommFrameBill> converted = DecodeBill(host, ByteOrder::Host);
    ASSERT_TRUE(converted.Ok());
    EXPECT_EQ(converted.value, ExpectedBill());
    // Headers read from the converted copy in host order equal those read from the wire in network
    // order, so the conversion covers layer 3 too.
    EXPECT_EQ(DecodeLayer3(host, ByteOrder::Host).value, DecodeLayer3(kBillWire, ByteOrder::Network).value);

    // Encoding the decoded bill back in network order must rebuild all 125 bytes, ulSize included.
    EXPECT_EQ(EncodeBillFrame(BoxLayer3(MPE_BILL), CommFrameCmd{7, 9, CMD_BILL}, ExpectedBill(),
                              ByteOrder::Network),
              kBillWire);
}

TEST(FrameCodec, PortBodiesReadTheSameFromTheWireAndAfterConversion) {
    ASSERT_EQ(kDomainNameWire.size(), 58u);
    CommFrameDomainName name;
    name.m_nEIA_NO = 12;
    SetFieldText(name.m_cDomain_Name, "SHOP-EIA-01");
    name.m_nValidFlag = 1;
    // Each body is checked three ways: from the wire, from the converted copy, and encoded back to
    // the same bytes.
    EXPECT_EQ(DecodeDomainName(kDomainNameWire, ByteOrder::Network).value, name);
    EXPECT_EQ(DecodeDomainName(Received(kDomainNameWire), ByteOrder::Host).value, name);
    EXPECT_EQ(EncodeDomainNameFrame(BoxLayer3(MPE_PORTCMD), CommFrameCmd{255, 255, CMD_DOMAIN_NAME_ANSWER},
                                    name, ByteOrder::Network),
              kDomainNameWire);

    ASSERT_EQ(kLockAnswerWire.size(), 27u);
    CommFramePortCmd answer;
    answer.m_nEIA_NO = 0x010C;
    answer.m_nPortNo = 4;
    answer.m_nValidFlag = 2;
    EXPECT_EQ(DecodePortCmd(kLockAnswerWire, ByteOrder::Network).value, answer);
    EXPECT_EQ(DecodePortCmd(Received(kLockAnswerWire), ByteOrder::Host).value, answer);
    EXPECT_EQ(EncodePortCmdFrame(BoxLayer3(MPE_PORTCMD), CommFrameCmd{255, 255, CMD_PORT_LOCK_ANSWER}, answer,
                                 ByteOrder::Network),
              kLockAnswerWire);

    ASSERT_EQ(kPortStatusWire.size(), 222u);
    EXPECT_EQ(DecodePortStatus(kPortStatusWire, ByteOrder::Network).value, ExpectedPortStatus());
    EXPECT_EQ(DecodePortStatus(Received(kPortStatusWire), ByteOrder::Host).value, ExpectedPortStatus());
    EXPECT_EQ(EncodePortStatusFrame(BoxLayer3(MPE_PORTCMD), CommFrameCmd{255, 255, CMD_PORT_STATUS_REPORT},
                                    ExpectedPortStatus(), ByteOrder::Network),
              kPortStatusWire);

    // The program converts nothing in a lock result: its count arrives little-endian.
    ASSERT_EQ(kLockResultWire.size(), 158u);
    // DecodeEiaLockResult takes no byte order; it reads the same bytes from the wire and from the
    // received copy.
    EXPECT_EQ(DecodeEiaLockResult(kLockResultWire).value, ExpectedLockResult());
    EXPECT_EQ(DecodeEiaLockResult(Received(kLockResultWire)).value, ExpectedLockResult());
    EXPECT_EQ(EncodeEiaLockResultFrame(BoxLayer3(MPE_PORTCMD), CommFrameCmd{255, 255, CMD_EIA_LOCK_RESULT},
                                       ExpectedLockResult()),
              kLockResultWire);
}

// Despite the us prefix, usPortNo and usValidFlag are one byte each, so rewriting offsets 33 and
// 34 leaves usEIA_no at 31–32 and szCaller from 35 as they were.
TEST(FrameCodec, PortAndFlagAreSingleBytesAtOffsets33And34) {
    FrameBytes wire = kBillWire;
    wire[33] = 0x3F;
    wire[34] = 0x02;
    Decoded<CommFrameBill> bill = DecodeBill(wire, ByteOrder::Network);
    EXPECT_EQ(bill.value.usPortNo, 0x3F);
    EXPECT_EQ(bill.value.usValidFlag, 2);
    EXPECT_EQ(bill.value.usEIA_no, 0x0102);
    EXPECT_EQ(FieldText(bill.value.szCaller), "8001");
}

TEST(FrameCodec, UnterminatedTextStopsAtItsWidth) {
    FrameBytes wire = kDomainNameWire;
    // Offsets 25 to 56 are the whole 32-byte m_cDomain_Name.
    for (std::size_t i = 25; i < 57; ++i) wire[i] = 'N';  // m_cDomain_Name without a NUL
    Decoded<CommFrameDomainName> name = DecodeDomainName(wire, ByteOrder::Network);
    ASSERT_TRUE(name.Ok());
    EXPECT_EQ(FieldText(name.value.m_cDomain_Name), std::string(32, 'N'));
    // The read stops at the width, so the flag at offset 57 still decodes as 1.
    EXPECT_EQ(name.value.m_nValidFlag, 1);
}

struct RejectCase {
    const char* what;
    FrameBytes delivered;
    FrameError error;
};

// Rewrites only bytes 18 and 19, the low half of the big-endian ulSize at 16–19; the frames here
// keep zeros in 16 and 17.
FrameBytes WithSize(FrameBytes frame, std::uint8_t ulSizeLow, std::uint8_t ulSizeHigh = 0) {
    frame[18] = ulSizeHigh;
    frame[19] = ulSizeLow;
    return frame;
}

// size must not exceed frame.size().
FrameBytes Prefix(const FrameBytes& frame, std::size_t size) {
    return FrameBytes(frame.begin(), frame.begin() + size);
}

TEST(FrameCodec, DeliveredBytesThatDoNotHoldTheirFrameAreRejected) {
    // Each ShortBody case keeps every delivered byte but sets ulSize one below what the kind
    // needs: for the bill 53 gives 50 body bytes against 102, for the status report 201 gives 198
    // against 199.
    const RejectCase cases[] = {
        {"nothing", {}, FrameError::ShortHeader},
        {"layer-3 header only", Prefix(kBillWire, 20), FrameError::ShortHeader},
        {"one byte short of the command header", Prefix(kBillWire, 22), FrameError::ShortHeader},
        {"bill cut after its header", Prefix(kBillWire, 23), FrameError::SizeBeyondData},
        {"bill one byte short", Prefix(kBillWire, 124), FrameError::SizeBeyondData},
        {"ulSize 2: no command header", WithSize(kBillWire, 2), FrameError::SizeBelowHeader},
        {"ulSize 0x7D0 claims 2000 bytes", WithSize(kBillWire, 0xD0, 0x07), FrameError::SizeBeyondData},
        {"ulSize 0xFFFFFFFF",
         [] {
             // Setting all four ulSize bytes gives 0xFFFFFFFF, which is refused as larger than the
             // 105 bytes after layer 3; 20 + ulSize computed in 32 bits would wrap to 19.
             FrameBytes f = kBillWire;
             f[16] = f[17] = f[18] = f[19] = 0xFF;
             return f;
         }(),
         FrameError::SizeBeyondData},
        {"bill of 50 body bytes", WithSize(kBillWire, 53), FrameError::ShortBody},
        {"domain-name answer without its flag", WithSize(kDomainNameWire, 37), FrameError::ShortBody},
        {"lock answer of 3 body bytes", WithSize(kLockAnswerWire, 6), FrameError::ShortBody},
        {"port status report cut to 198", WithSize(kPortStatusWire, 201), FrameError::ShortBody},
        {"lock result cut to 134", WithSize(kLockResultWire, 137), FrameError::ShortBody},
    };
    // Each case goes through both entry points: the copy must be refused with the expected error
    // and no bytes, and ReceiveFrame must pass on the same error.
    for (const RejectCase& c : cases) {
        Decoded<FrameBytes> copy = CopyReceivedFrame(c.delivered);
        EXPECT_EQ(copy.error, c.error) << c.what << ": " << FrameErrorText(copy.error);
        EXPECT_TRUE(copy.value.empty()) << c.what;
        RecordingSink sink;
        EXPECT_EQ(ReceiveFrame(c.delivered, sink).error, c.error) << c.what;
        EXPECT_TRUE(sink.lines.empty()) << c.what << ": a rejected frame is neither converted nor dumped";
    }
}

TEST(FrameCodec, CopyTakesTheAnnouncedFrameOnly) {
    FrameBytes delivered = kLockAnswerWire;
    // Three bytes past the announced 27 are left out of the copy.
    delivered.insert(delivered.end(), {0xEE, 0xEE, 0xEE});
    Decoded<FrameBytes> copy = CopyReceivedFrame(delivered);
    ASSERT_TRUE(copy.Ok());
    EXPECT_EQ(copy.value, kLockAnswerWire);

    // Frames whose kind has no body layout need only their headers.
    FrameBytes online = Cat({BoxHead(53, 3, 255, 255, CMD_EIA_ONLINE)});
    EXPECT_TRUE(CopyReceivedFrame(online).Ok());
    // srcMpe 99 has no body layout even for CMD_BILL, since the required size depends on the
    // module as well as the command.
    FrameBytes otherModule = Cat({BoxHead(99, 3, 255, 255, CMD_BILL)});
    EXPECT_TRUE(CopyReceivedFrame(otherModule).Ok());
}

TEST(FrameCodec, DecodersRefuseShortFramesAndOtherKinds) {
    // Decoders check the span they are given, not ulSize: 19 bytes cannot hold layer 3, 22 cannot
    // hold the command header, and 124 fall one short of a bill.
    EXPECT_EQ(DecodeLayer3(Prefix(kBillWire, 19), ByteOrder::Network).error, FrameError::ShortHeader);
    EXPECT_EQ(DecodeCmd(Prefix(kBillWire, 22)).error, FrameError::ShortHeader);
    EXPECT_EQ(DecodeBill(Prefix(kBillWire, 124), ByteOrder::Network).error, FrameError::ShortBody);
    // Both frames are also shorter than the layout asked for, yet WrongKind is reported, so the
    // kind is judged first.
    EXPECT_EQ(DecodeBill(kDomainNameWire, ByteOrder::Network).error, FrameError::WrongKind);
    EXPECT_EQ(DecodePortStatus(kLockAnswerWire, ByteOrder::Network).error, FrameError::WrongKind);
    EXPECT_EQ(DecodePortStatus(Prefix(kPortStatusWire, 221), ByteOrder::Network).error,
              FrameError::ShortBody);
    EXPECT_EQ(DecodeEiaLockResult(Prefix(kLockResultWire, 157)).error, FrameError::ShortBody);
    EXPECT_EQ(DecodeDomainName(Prefix(kDomainNameWire, 57), ByteOrder::Network).error, FrameError::ShortBody);
    EXPECT_EQ(DecodePortCmd(Prefix(kLockAnswerWire, 26), ByteOrder::Network).error, FrameError::ShortBody);
    // A lock command needs its 10 reserved bytes, an answer does not.
    FrameBytes command = kLockAnswerWire;
    // Turning the answer into a lock command asks for 4 + 10 body bytes, which the 27-byte frame
    // does not hold.
    command[22] = CMD_PORT_LOCK;
    EXPECT_EQ(DecodePortCmd(command, ByteOrder::Network).error, FrameError::ShortBody);
}

TEST(FrameCodec, EveryBillFrameCarriesItsCsnWhateverItsCommand) {
    // A bill-module frame with ucCmd 9 and ulSize 7 carries only the 4-byte ulCsn as its body.
    const FrameBytes other = Cat({
        BoxHead(37, 7, 1, 1, 0x09),  //  0 bill module, ulSize 7, ucCmd 9
        {0x00, 0x00, 0x10, 0x01},    // 23 ulCsn 0x1001
    });
    EXPECT_EQ(DecodeBillCsn(other, ByteOrder::Network).value, 0x1001u);
    // The converted copy yields the same ulCsn, so the conversion turns ulCsn around in every
    // bill-module frame.
    EXPECT_EQ(DecodeBillCsn(Received(other), ByteOrder::Host).value, 0x1001u);
    // Only ucCmd 1 has a bill body; the rest of such a frame stays unconverted.
    EXPECT_EQ(DecodeBill(Received(other), ByteOrder::Host).error, FrameError::WrongKind);
}

}  // namespace
