/*
 * Writes a readable trace of a received frame that is already in host order. It prints the layer-3
 * fields, the command bytes, and then, depending on the source module, the bill or port-command
 * body. Every part is read through the framecodec decoders, so a frame too short for a part stops
 * the dump at that part, after the lines already written. If the sink does not want the level,
 * nothing is decoded or printed.
 */
#include "frames/framedump.h"

#include "frames/commframe.h"
#include "frames/framecodec.h"

namespace {

// The dump prints every number with %d, as the trace has always shown them.
int D(std::uint32_t value) {
    // Values of 2^31 or more print as negative numbers.
    return static_cast<int>(value);
}

template <std::size_t N>
int Width(const char (&field)[N]) {
    // This is passed as the %.*s precision, so a text field that fills its whole width with no
    // terminator is printed without reading past it.
    return static_cast<int>(FieldText(field).size());
}

void DumpBill(std::span<const std::uint8_t> frame, const CommFrameCmd& cmd, TraceSink& trace, int level) {
    // The title is printed for every bill frame, but only a CMD_BILL frame has its fields printed,
    // and szCaller is not among them.
    trace.Msg(level, "接收话单帧");
    if (cmd.ucCmd != CMD_BILL) return;
    Decoded<CommFrameBill> bill = DecodeBill(frame, ByteOrder::Host);
    // If the bill cannot be decoded, the trace stops after the title.
    if (!bill) return;
    const CommFrameBill& b = bill.value;
    trace.Msg(
        level,
        "ulCsn is %d,usEIA_no is %d,usPortNo is %d,usValidFlag is %d,szCalled is %.*s,stStartTime is %.*s,"
        "stEndTime is %.*s,ulTimeSpan is %d,ulTotalCount is %d,ulTotalFee is %d",
        D(b.ulCsn), b.usEIA_no, b.usPortNo, b.usValidFlag, Width(b.szCalled), b.szCalled,
        Width(b.stStartTime), b.stStartTime, Width(b.stEndTime), b.stEndTime, D(b.ulTimeSpan),
        D(b.ulTotalCount), D(b.ulTotalFee));
}

void DumpPortAnswer(std::span<const std::uint8_t> frame, const char* title, TraceSink& trace, int level) {
    // The title is passed as an argument rather than as the format string.
    trace.Msg(level, "%s", title);
    Decoded<CommFramePortCmd> answer = DecodePortCmd(frame, ByteOrder::Host);
    if (!answer) return;
    trace.Msg(level, "m_nEIA_NO is %d,m_nPortNo is %d,m_nValidFlag is %d", answer.value.m_nEIA_NO,
              answer.value.m_nPortNo, answer.value.m_nValidFlag);
}

void DumpPortCmd(std::span<const std::uint8_t> frame, const CommFrameCmd& cmd, TraceSink& trace, int level) {
    trace.Msg(level, "接收端口命令帧");
    // Any other command prints only the generic title.
    switch (cmd.ucCmd) {
        case CMD_DOMAIN_NAME_ANSWER: {
            trace.Msg(level, "接收EIA域名查询帧..");
            Decoded<CommFrameDomainName> name = DecodeDomainName(frame, ByteOrder::Host);
            if (!name) return;
            trace.Msg(level, "m_nEIA_NO is %d,m_cDomain_Name is %.*s,m_nValidFlag is %d",
                      name.value.m_nEIA_NO, Width(name.value.m_cDomain_Name), name.value.m_cDomain_Name,
                      name.value.m_nValidFlag);
            return;
        }
        case CMD_PORT_QUERY_ANSWER:
            return DumpPortAnswer(frame, "接收EIA端口查询指令执行成功与否..", trace, level);
        case CMD_PORT_UNLOCK_ANSWER:
            return DumpPortAnswer(frame, "接收端口开锁指令执行成功与否..", trace, level);
        case CMD_PORT_LOCK_ANSWER:
            return DumpPortAnswer(frame, "接收端口闭锁指令执行成功与否..", trace, level);
        case CMD_PORT_STATUS_REPORT: {
            trace.Msg(level, "接收端口状态上报..");
            Decoded<CommFramePortStatus> status = DecodePortStatus(frame, ByteOrder::Host);
            if (!status) return;
            const CommFramePortStatus& s = status.value;
            trace.Msg(level, "m_nEIA_NO is %d,m_nPort_NUM is %d,m_nValidFlag is %d", s.m_nEIA_NO,
                      D(s.m_nPort_NUM), s.m_nValidFlag);
            // PortEntryCount bounds the loop, so a large m_nPort_NUM never indexes past the port
            // arrays.
            for (std::size_t i = 0; i < PortEntryCount(s.m_nPort_NUM); ++i) {
                trace.Msg(level, "i=%d,m_nPortNo=%d,m_nStatus=%d,m_nManager=%d", static_cast<int>(i),
                          s.m_nPortNo[i], s.m_nStatus[i], s.m_nManager[i]);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace

void DumpFrame(std::span<const std::uint8_t> frame, TraceSink& trace, int level) {
    // The level is checked first, so frames that would not be printed are never decoded.
    if (!trace.Wants(level)) return;
    Decoded<CommFrameLayer3> head = DecodeLayer3(frame, ByteOrder::Host);
    if (!head) return;
    const CommFrameLayer3& h = head.value;
    trace.Msg(level, "CommFrameLayer3 is..");
    trace.Msg(level, "srcMpe is %d,srcProcessorId is %d,ulSize is %d,dstMpe is %d,dstProcessorId is %d",
              D(h.srcMpe), D(h.srcProcessorId), D(h.ulSize), D(h.dstMpe), D(h.dstProcessorId));
    // A frame that has the layer-3 header but is shorter than kFrameHeadSize prints its addressing
    // and stops here.
    Decoded<CommFrameCmd> cmd = DecodeCmd(frame);
    if (!cmd) return;
    trace.Msg(level, "命令是 ..");
    trace.Msg(level, "ucBoardType is %d,ucCmdCsn is %d,ucCmd is %d", cmd.value.ucBoardType,
              cmd.value.ucCmdCsn, cmd.value.ucCmd);
    // Frames from modules other than MPE_BILL and MPE_PORTCMD show only their headers.
    if (h.srcMpe == MPE_BILL)
        DumpBill(frame, cmd.value, trace, level);
    else if (h.srcMpe == MPE_PORTCMD)
        DumpPortCmd(frame, cmd.value, trace, level);
}
