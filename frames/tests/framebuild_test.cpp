// The frames the program sends, as they must appear on the wire after ConvertToNtBYTEs,
// written out byte by byte from the layouts.
#include "frames/framebuild.h"
#include "frames/framecodec.h"
#include "frames/frameconvert.h"
#include "frames/tests/framestestutil.h"

#include <gtest/gtest.h>

using namespace framestest;

namespace {

FrameBytes ToWire(FrameBytes frame) {
    RecordingSink quiet(99);
    EXPECT_TRUE(ConvertToNtBYTEs(frame, quiet));
    return frame;
}

// Headers of a frame from the program to a box's port command module.
FrameBytes ToPortModule(FrameBytes dstProcessorId, std::uint8_t ulSize, std::uint8_t csn, std::uint8_t board,
                        std::uint8_t cmd) {
    return Cat({
        {0xFF, 0xFF, 0xFF, 0xFF},    //  0 srcProcessorId: the program
        {0x00, 0x00, 0x00, 0x00},    //  4 srcMpe 0: the program
        dstProcessorId,              //  8 dstProcessorId
        {0x00, 0x00, 0x00, 0x35},    // 12 dstMpe 53: port command module
        {0x00, 0x00, 0x00, ulSize},  // 16 ulSize
        {csn},                       // 20 ucCmdCsn
        {board},                     // 21 ucBoardType
        {cmd},                       // 22 ucCmd
    });
}

TEST(FrameBuild, BillAnswerSwapsEndsAndEchoesTheBill) {
    const CommFrameLayer3 bill{0x0A000001, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 105};
    const FrameBytes expected = {
        0xFF, 0xFF, 0xFF, 0xFF,  //  0 srcProcessorId = the bill's dstProcessorId
        0x00, 0x00, 0x00, 0x00,  //  4 srcMpe = the bill's dstMpe
        0x0A, 0x00, 0x00, 0x01,  //  8 dstProcessorId = the bill's srcProcessorId
        0x00, 0x00, 0x00, 0x25,  // 12 dstMpe = the bill's srcMpe 37
        0x00, 0x00, 0x00, 0x07,  // 16 ulSize 7
        0x07,                    // 20 ucCmdCsn echoed
        0x09,                    // 21 ucBoardType echoed
        0x02,                    // 22 ucCmd 2: bill answer
        0x01, 0x02, 0x03, 0x04,  // 23 ulCsn echoed
    };
    EXPECT_EQ(ToWire(BuildBillAck(bill, CommFrameCmd{7, 9, CMD_BILL}, 0x01020304)), expected);
    // What a box reads from it.
    EXPECT_EQ(DecodeBillAck(expected, ByteOrder::Network).value.ulCsn, 0x01020304u);
}

TEST(FrameBuild, QueriesAreBareSingleCommandsToThePortModule) {
    const FrameBytes broadcastId = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ToWire(BuildDomainNameQuery()), ToPortModule(broadcastId, 3, 255, 255, 0x10));
    EXPECT_EQ(ToWire(BuildPortStatusQuery()), ToPortModule(broadcastId, 3, 255, 255, 0x11));
}

TEST(FrameBuild, SinglePortCommandCarriesBoxNumberTwice) {
    const FrameBytes expected = Cat({
        ToPortModule({0x00, 0x00, 0x01, 0x02}, 17, 255, 255,
                     0x13),  // 8: dstProcessorId = box 0x0102; close lock
        {0x01, 0x02},        // 23 m_nEIA_NO 0x0102
        {0x06},              // 25 m_nPortNo 6
        {0x01},              // 26 m_nValidFlag 1
        Repeat(0x00, 10),    // 27 reserved
    });
    ASSERT_EQ(expected.size(), 37u);
    EXPECT_EQ(ToWire(BuildPortLockCmd(0x0102, 6, true)), expected);

    FrameBytes open = expected;
    open[22] = 0x12;  // open lock
    EXPECT_EQ(ToWire(BuildPortLockCmd(0x0102, 6, false)), open);

    Decoded<CommFramePortCmd> seenByBox = DecodePortCmd(expected, ByteOrder::Network);
    ASSERT_TRUE(seenByBox.Ok());
    EXPECT_EQ(seenByBox.value.m_nEIA_NO, 0x0102);
    EXPECT_EQ(seenByBox.value.m_nPortNo, 6);
    EXPECT_EQ(seenByBox.value.m_nValidFlag, 1);
}

TEST(FrameBuild, BatchOfThreePortsGivesThreeNumberedFrames) {
    const std::uint8_t ports[] = {4, 5, 9};
    const PortLockBatch batch = MakePortLockBatch(12, true, ports);
    const std::vector<FrameBytes> frames = BuildPortLockBatch(batch, true);
    ASSERT_EQ(frames.size(), 3u);
    const FrameBytes second = Cat({
        ToPortModule({0x00, 0x00, 0x00, 0x0C}, 17, 2, 3, 0x13),  // box 12; frame 2 of 3; close lock
        {0x00, 0x0C},                                            // 23 m_nEIA_NO 12
        {0x05},                                                  // 25 m_nPortNo: port list entry 1
        {0x01},                                                  // 26 m_nValidFlag 1
        Repeat(0x00, 10),                                        // 27 reserved
    });
    EXPECT_EQ(ToWire(frames[1]), second);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameBytes wire = ToWire(frames[i]);
        EXPECT_EQ(DecodeCmd(wire).value, (CommFrameCmd{static_cast<std::uint8_t>(i + 1), 3, CMD_PORT_LOCK}));
        EXPECT_EQ(DecodePortCmd(wire, ByteOrder::Network).value.m_nPortNo, ports[i]);
    }
    EXPECT_EQ(DecodeCmd(BuildPortLockBatch(batch, false)[0]).value.ucCmd, CMD_PORT_UNLOCK);
}

TEST(FrameBuild, BatchCountIsItsLowByteAndAtMost64) {
    PortLockBatch batch = MakePortLockBatch(12, false, {});
    EXPECT_TRUE(BuildPortLockBatch(batch, false).empty()) << "a batch of 0 sends nothing";

    for (std::size_t i = 0; i < kMaxPortEntries; ++i) batch.m_nPortNo[i] = static_cast<std::uint8_t>(i);
    batch.m_nPort_NUM = 0x104;  // low byte 4
    EXPECT_EQ(BuildPortLockBatch(batch, false).size(), 4u);
    batch.m_nPort_NUM = 200;
    const std::vector<FrameBytes> capped = BuildPortLockBatch(batch, false);
    ASSERT_EQ(capped.size(), 64u);
    EXPECT_EQ(DecodeCmd(capped.back()).value, (CommFrameCmd{64, 64, CMD_PORT_UNLOCK}));
}

TEST(FrameBuild, LockRequestMarksUnusedEntries) {
    const std::uint8_t ports[] = {1, 2};
    const PortLockBatch batch = MakePortLockBatch(7, true, ports);
    EXPECT_EQ(batch.m_nEIA_NO, 7);
    EXPECT_EQ(batch.m_nPort_NUM, 2u);
    EXPECT_EQ(batch.m_nLockKind, PORT_LOCKED);
    EXPECT_EQ(batch.m_nPortNo[1], 2);
    EXPECT_EQ(batch.m_nFailFlag[1], 0);
    EXPECT_EQ(batch.m_nPortNo[2], UNUSED_ENTRY);
    EXPECT_EQ(batch.m_nFailFlag[63], UNUSED_ENTRY);
    EXPECT_EQ(MakePortLockBatch(7, false, ports).m_nLockKind, PORT_UNLOCKED);
}

}  // namespace
