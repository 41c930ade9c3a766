/*
 * Tests the trace that DumpFrame writes for a received frame, the destination check in
 * AcceptFrame, and ReceiveFrame, which converts a private copy of the wire bytes to host order and
 * then dumps it. DumpOf runs network-order wire bytes through ReceiveFrame with a quiet sink and
 * dumps the converted copy to a fresh sink. Every dump starts with the four header lines built by
 * Headers. Plus appends the module and body lines that follow for each command. Further tests
 * check the 64-entry cap on status reports, the level passed to DumpFrame, and the rejection line
 * that AcceptFrame writes whatever the threshold.
 */
#include "frames/framedump.h"
#include "frames/framecodec.h"
#include "frames/framereceive.h"
#include "frames/tests/framestestutil.h"

#include <gtest/gtest.h>

using namespace framestest;

namespace {

// srcProcessorId 0x0A000001 prints as 167772161 in the header line. HOST_PROCESSOR_ID as the
// destination prints as -1, as Headers expects.
const CommFrameLayer3 kFromBill{0x0A000001, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0};
const CommFrameLayer3 kFromPort{0x0A000001, MPE_PORTCMD, HOST_PROCESSOR_ID, MPE_HOST, 0};

// The dump of a frame as it arrives from a box.
std::vector<std::string> DumpOf(const FrameBytes& wire) {
    RecordingSink sink;
    Decoded<ReceivedFrame> received = ReceiveFrame(wire, RecordingSink::Quiet());
    EXPECT_TRUE(received.Ok());
    DumpFrame(received.value.bytes, sink);
    return sink.lines;
}

// In these tests ulSize counts the three command bytes plus the body: a bare command frame shows 3
// and a port answer shows 7.
std::vector<std::string> Headers(int srcMpe, int ulSize, int board, int csn, int cmd) {
    return {"level_00| CommFrameLayer3 is..",
            "level_00| srcMpe is " + std::to_string(srcMpe) + ",srcProcessorId is 167772161,ulSize is " +
                std::to_string(ulSize) + ",dstMpe is 0,dstProcessorId is -1",
            "level_00| 命令是 ..",
            "level_00| ucBoardType is " + std::to_string(board) + ",ucCmdCsn is " + std::to_string(csn) +
                ",ucCmd is " + std::to_string(cmd)};
}

// Takes the lines by value, so each call returns a fresh list and leaves the caller's list
// unchanged.
std::vector<std::string> Plus(std::vector<std::string> lines, std::initializer_list<std::string> more) {
    lines.insert(lines.end(), more);
    return lines;
}

TEST(FrameDump, BillFrameLineForLine) {
    CommFrameBill bill;
    // The dump prints ulCsn as a signed 32-bit value: 4000000000 - 4294967296 = -294967296.
    bill.ulCsn = 4000000000u;  // shown as %d, so negative
    bill.ulBillCsn = 77;
    bill.usEIA_no = 3;
    bill.usPortNo = 12;
    bill.usValidFlag = 1;
    SetFieldText(bill.szCaller, "8001");
    SetFieldText(bill.szCalled, "13812345678");
    SetFieldText(bill.stStartTime, "20240301120000");
    SetFieldText(bill.stEndTime, "20240301120205");
    bill.ulTimeSpan = 125;
    bill.ulTotalCount = 3;
    bill.ulTotalFee = 150;
    // The expected body line includes neither szCaller nor ulBillCsn, even though both are set.
    EXPECT_EQ(DumpOf(EncodeBillFrame(kFromBill, {1, 2, CMD_BILL}, bill, ByteOrder::Network)),
              Plus(Headers(37, 105, 2, 1, 1),
                   {"level_00| 接收话单帧",
                    "level_00| ulCsn is -294967296,usEIA_no is 3,usPortNo is 12,usValidFlag is 1,"
                    "szCalled is 13812345678,stStartTime is 20240301120000,stEndTime is 20240301120205,"
                    "ulTimeSpan is 125,ulTotalCount is 3,ulTotalFee is 150"}));

    // Another command of the bill module shows no body; text without a NUL stops at its width.
    FrameBytes other = EncodeBillFrame(kFromBill, {1, 2, 7}, bill, ByteOrder::Network);
    // A bill-module frame whose command is not CMD_BILL gets the four header lines and the module
    // title, but no body line.
    EXPECT_EQ(DumpOf(other), Plus(Headers(37, 105, 2, 1, 7), {"level_00| 接收话单帧"}));
    // Filling szCalled to its full width leaves it with no NUL terminator. The dump then prints
    // all 28 characters and goes straight on to the next field.
    std::fill(std::begin(bill.szCalled), std::end(bill.szCalled), '9');
    const std::vector<std::string> lines =
        DumpOf(EncodeBillFrame(kFromBill, {1, 2, CMD_BILL}, bill, ByteOrder::Network));
    EXPECT_NE(lines.back().find("szCalled is " + std::string(28, '9') + ",stStartTime"), std::string::npos);
}

TEST(FrameDump, PortCommandFramesLineForLine) {
    CommFrameDomainName name;
    name.m_nEIA_NO = 4;
    SetFieldText(name.m_cDomain_Name, "EIA-04");
    name.m_nValidFlag = 1;
    // A port-command dump adds a module line, a title for the command, and one line of body
    // fields.
    EXPECT_EQ(DumpOf(EncodeDomainNameFrame(kFromPort, {255, 255, 0x20}, name, ByteOrder::Network)),
              Plus(Headers(53, 38, 255, 255, 0x20),
                   {"level_00| 接收端口命令帧", "level_00| 接收EIA域名查询帧..",
                    "level_00| m_nEIA_NO is 4,m_cDomain_Name is EIA-04,m_nValidFlag is 1"}));

    struct AnswerCase {
        std::uint8_t cmd;
        const char* title;
    };
    // Each answer code gets its own title line; the field line is the same for all three.
    const AnswerCase answers[] = {{0x21, "接收EIA端口查询指令执行成功与否.."},
                                  {0x22, "接收端口开锁指令执行成功与否.."},
                                  {0x23, "接收端口闭锁指令执行成功与否.."}};
    CommFramePortCmd answer;
    answer.m_nEIA_NO = 4;
    answer.m_nPortNo = 9;
    answer.m_nValidFlag = 0;
    for (const AnswerCase& a : answers) {
        EXPECT_EQ(DumpOf(EncodePortCmdFrame(kFromPort, {255, 255, a.cmd}, answer, ByteOrder::Network)),
                  Plus(Headers(53, 7, 255, 255, a.cmd),
                       {"level_00| 接收端口命令帧", std::string("level_00| ") + a.title,
                        "level_00| m_nEIA_NO is 4,m_nPortNo is 9,m_nValidFlag is 0"}));
    }

    // Codes without a body dump stop after the module line.
    EXPECT_EQ(DumpOf(EncodeFrame(kFromPort, {255, 255, CMD_EIA_OFFLINE}, ByteOrder::Network)),
              Plus(Headers(53, 3, 255, 255, 0x34), {"level_00| 接收端口命令帧"}));
    // srcMpe 99 belongs to no known module, so the dump stops after the four header lines.
    EXPECT_EQ(
        DumpOf(EncodeFrame({0x0A000001, 99, HOST_PROCESSOR_ID, 0, 0}, {255, 255, 1}, ByteOrder::Network)),
        Headers(99, 3, 255, 255, 1));
}

TEST(FrameDump, StatusReportShowsOneLinePerEntryAndNeverMoreThan64) {
    CommFramePortStatus status;
    status.m_nEIA_NO = 4;
    status.m_nPort_NUM = 2;
    status.m_nPortNo[0] = 0;
    status.m_nPortNo[1] = 1;
    status.m_nStatus[0] = PORT_OFF_HOOK;
    status.m_nStatus[1] = PORT_NOT_INSTALLED;
    status.m_nManager[0] = PORT_UNLOCKED;
    status.m_nManager[1] = PORT_LOCKED;
    // Each entry of the report gets one line with its index and its three values, printed as
    // numbers.
    EXPECT_EQ(
        DumpOf(EncodePortStatusFrame(kFromPort, {255, 255, 0x24}, status, ByteOrder::Network)),
        Plus(Headers(53, 202, 255, 255, 0x24), {"level_00| 接收端口命令帧", "level_00| 接收端口状态上报..",
                                                "level_00| m_nEIA_NO is 4,m_nPort_NUM is 2,m_nValidFlag is 0",
                                                "level_00| i=0,m_nPortNo=0,m_nStatus=1,m_nManager=49",
                                                "level_00| i=1,m_nPortNo=1,m_nStatus=4,m_nManager=50"}));

    // A count of 100000 is printed as given, but only 64 entry lines follow: 4 header lines, 3
    // module, title and field lines, then 64 entries.
    status.m_nPort_NUM = 100000;
    const std::vector<std::string> lines =
        DumpOf(EncodePortStatusFrame(kFromPort, {255, 255, 0x24}, status, ByteOrder::Network));
    ASSERT_EQ(lines.size(), 4u + 3u + 64u);
    EXPECT_EQ(lines[6], "level_00| m_nEIA_NO is 4,m_nPort_NUM is 100000,m_nValidFlag is 0");
    // Entries beyond the two set ones were left at zero, so the last capped entry shows zeros.
    EXPECT_EQ(lines.back(), "level_00| i=63,m_nPortNo=0,m_nStatus=0,m_nManager=0");
}

// The third argument of DumpFrame is the level the dump writes at. With the sink's threshold at 1,
// level 0 writes nothing, and level 1 writes the four header lines and the module line, all
// prefixed level_01.
TEST(FrameDump, WritesAtTheCallersLevelOnly) {
    const FrameBytes online = EncodeFrame(kFromPort, {255, 255, CMD_EIA_ONLINE}, ByteOrder::Network);
    Decoded<ReceivedFrame> received = ReceiveFrame(online, RecordingSink::Quiet());
    RecordingSink atOne(1);
    DumpFrame(received.value.bytes, atOne, 0);
    EXPECT_TRUE(atOne.lines.empty());
    DumpFrame(received.value.bytes, atOne, 1);
    ASSERT_EQ(atOne.lines.size(), 5u);
    EXPECT_EQ(atOne.lines[0], "level_01| CommFrameLayer3 is..");
}

// A frame is accepted only when dstProcessorId is HOST_PROCESSOR_ID and dstMpe is MPE_HOST. Any
// other frame gets the rejection line through Always, without a level prefix.
TEST(FrameAcceptance, OnlyFramesForTheProgramAreAccepted) {
    struct Case {
        std::uint32_t dstProcessorId, dstMpe;
        bool accepted;
    };
    const Case cases[] = {{HOST_PROCESSOR_ID, MPE_HOST, true},
                          {0x0A000001, MPE_HOST, false},
                          {HOST_PROCESSOR_ID, MPE_PORTCMD, false},
                          {0, 0, false}};
    for (const Case& c : cases) {
        RecordingSink sink(99);  // the rejection line is written whatever the level
        EXPECT_EQ(AcceptFrame({1, MPE_BILL, c.dstProcessorId, c.dstMpe, 3}, sink), c.accepted);
        const std::vector<std::string> expected =
            c.accepted ? std::vector<std::string>{}
                       : std::vector<std::string>{"帧记录不是提交给K4200系统，已删除"};
        EXPECT_EQ(sink.lines, expected) << c.dstProcessorId << "/" << c.dstMpe;
    }
}

// ReceiveFrame returns the header and command decoded in host order, and a copy of the bytes whose
// body is already converted: m_nEIA_NO 0x0102 reads back as 258. Its trace is the four conversion
// marks followed by the dump.
TEST(FrameReceive, ReceivingConvertsThenDumpsThePrivateCopy) {
    CommFramePortCmd answer;
    answer.m_nEIA_NO = 0x0102;
    answer.m_nPortNo = 3;
    const FrameBytes wire = EncodePortCmdFrame(kFromPort, {255, 255, 0x22}, answer, ByteOrder::Network);
    RecordingSink sink;
    Decoded<ReceivedFrame> received = ReceiveFrame(wire, sink);
    ASSERT_TRUE(received.Ok());
    EXPECT_EQ(received.value.layer3,
              (CommFrameLayer3{0x0A000001, MPE_PORTCMD, HOST_PROCESSOR_ID, MPE_HOST, 7}));
    EXPECT_EQ(received.value.cmd, (CommFrameCmd{255, 255, 0x22}));
    EXPECT_EQ(DecodePortCmd(received.value.bytes, ByteOrder::Host).value.m_nEIA_NO, 0x0102);
    ASSERT_GE(sink.lines.size(), 6u);
    EXPECT_EQ(sink.lines[0], "level_00| Begin ConvertToHostBYTEs");
    EXPECT_EQ(sink.lines[3], "level_00| End ConvertToHostBYTEs");
    EXPECT_EQ(sink.lines[4], "level_00| CommFrameLayer3 is..");
    EXPECT_EQ(sink.lines.back(), "level_00| m_nEIA_NO is 258,m_nPortNo is 3,m_nValidFlag is 0");
}

}  // namespace
