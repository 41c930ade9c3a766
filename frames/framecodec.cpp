/*
 * Converts between frame structs and byte buffers. Every frame has the same layout: five 32-bit
 * layer-3 fields, then three command bytes (sequence number, board type, command), then a body
 * whose layout depends on the command. Decoders use OpenBody to check the header length, the
 * command kind and the minimum body length, which leaves the reader at the start of the body. They
 * then read fields in wire order, and Finish turns any read past the end into ShortBody. Encoders
 * use NewFrame to allocate a buffer of the exact size with the headers written, then use
 * BodyWriter to append the body. An assert then checks that the writer stopped exactly at the end
 * of the buffer.
 */
#include "frames/framecodec.h"

#include "frames/bytereader.h"
#include "frames/bytewriter.h"

#include <cassert>

namespace {

bool IsBillCmd(std::uint8_t ucCmd) {
    return ucCmd == CMD_BILL;
}
// Accepts every command, for DecodeBillCsn, which reads only the leading ulCsn that all bill
// frames share.
bool IsAnyCmd(std::uint8_t) {
    return true;
}
bool IsBillAckCmd(std::uint8_t ucCmd) {
    return ucCmd == CMD_BILL_ACK;
}
bool IsLockCommand(std::uint8_t ucCmd) {
    return ucCmd == CMD_PORT_UNLOCK || ucCmd == CMD_PORT_LOCK;
}
bool IsPortCmdOrAnswer(std::uint8_t ucCmd) {
    // Answers are the inclusive range from CMD_PORT_QUERY_ANSWER to CMD_PORT_LOCK_ANSWER; the two
    // lock commands are also accepted.
    return IsLockCommand(ucCmd) || (ucCmd >= CMD_PORT_QUERY_ANSWER && ucCmd <= CMD_PORT_LOCK_ANSWER);
}
bool IsDomainNameCmd(std::uint8_t ucCmd) {
    return ucCmd == CMD_DOMAIN_NAME_ANSWER;
}
bool IsPortStatusCmd(std::uint8_t ucCmd) {
    return ucCmd == CMD_PORT_STATUS_REPORT;
}
bool IsLockResultCmd(std::uint8_t ucCmd) {
    return ucCmd == CMD_EIA_UNLOCK_RESULT || ucCmd == CMD_EIA_LOCK_RESULT;
}

// All three fields are single bytes, so no byte order applies; the order of the reads is the wire
// order.
CommFrameCmd ReadCmd(ByteReader& in) {
    CommFrameCmd cmd;
    cmd.ucCmdCsn = in.U8();
    cmd.ucBoardType = in.U8();
    cmd.ucCmd = in.U8();
    return cmd;
}

// Checks the headers and the command and leaves the reader at the body, which must carry at
// least bodySize bytes.
FrameError OpenBody(ByteReader& in, std::span<const std::uint8_t> frame, bool (*kindOk)(std::uint8_t),
                    std::size_t bodySize) {
    // The header length is checked before seeking, so the command byte is never read from a
    // truncated frame; frame and in must view the same bytes.
    if (frame.size() < kFrameHeadSize) return FrameError::ShortHeader;
    in.Seek(kLayer3Size);
    const CommFrameCmd cmd = ReadCmd(in);
    // The kind is checked before the length, so a short frame of the wrong command reports
    // WrongKind rather than ShortBody.
    if (!kindOk(cmd.ucCmd)) return FrameError::WrongKind;
    // Remaining() is measured after the command bytes, so bodySize counts body bytes only.
    if (in.Remaining() < bodySize) return FrameError::ShortBody;
    return FrameError::None;
}

template <class T>
Decoded<T> Finish(const ByteReader& in, const T& value) {
    // Catches any field read past the end even after OpenBody's minimum check, and returns a
    // default value rather than partly filled fields.
    if (!in.Ok()) return {FrameError::ShortBody, {}};
    return {FrameError::None, value};
}

// A buffer of exactly the frame's size with both headers written; ulSize follows the body.
FrameBytes NewFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd, std::size_t bodySize,
                    ByteOrder order) {
    // The buffer is zero-filled, so any byte the encoder skips goes out as 0.
    FrameBytes frame(kFrameHeadSize + bodySize, 0);
    ByteWriter out(frame);
    out.U32(head.srcProcessorId, order);
    out.U32(head.srcMpe, order);
    out.U32(head.dstProcessorId, order);
    out.U32(head.dstMpe, order);
    // ulSize counts the command bytes plus the body but not the layer-3 header; a header-only
    // frame gets ulSize equal to kCmdSize.
    out.U32(static_cast<std::uint32_t>(kCmdSize + bodySize), order);
    out.U8(cmd.ucCmdCsn);
    out.U8(cmd.ucBoardType);
    out.U8(cmd.ucCmd);
    assert(out.Ok());
    return frame;
}

// The body encoders continue right after the command bytes, at kFrameHeadSize.
ByteWriter BodyWriter(FrameBytes& frame) {
    ByteWriter out(frame);
    out.Seek(kFrameHeadSize);
    return out;
}

}  // namespace

Decoded<CommFrameLayer3> DecodeLayer3(std::span<const std::uint8_t> frame, ByteOrder order) {
    // Needs only the layer-3 header, so a frame without command bytes still yields its addressing.
    if (frame.size() < kLayer3Size) return {FrameError::ShortHeader, {}};
    ByteReader in(frame);
    CommFrameLayer3 head;
    head.srcProcessorId = in.U32(order);
    head.srcMpe = in.U32(order);
    head.dstProcessorId = in.U32(order);
    head.dstMpe = in.U32(order);
    head.ulSize = in.U32(order);
    return Finish(in, head);
}

Decoded<CommFrameCmd> DecodeCmd(std::span<const std::uint8_t> frame) {
    // The byte order is not needed because the command fields are single bytes.
    if (frame.size() < kFrameHeadSize) return {FrameError::ShortHeader, {}};
    ByteReader in(frame);
    in.Seek(kLayer3Size);
    return Finish(in, ReadCmd(in));
}

Decoded<CommFrameBill> DecodeBill(std::span<const std::uint8_t> frame, ByteOrder order) {
    ByteReader in(frame);
    if (FrameError e = OpenBody(in, frame, IsBillCmd, kBillBodySize); e != FrameError::None) return {e, {}};
    CommFrameBill bill;
    bill.ulCsn = in.U32(order);
    bill.ulBillCsn = in.U32(order);
    bill.usEIA_no = in.U16(order);
    // usPortNo and usValidFlag each take one byte on the wire.
    bill.usPortNo = in.U8();
    bill.usValidFlag = in.U8();
    // Text fields are copied at their full width with no terminator added, which is why callers
    // read them through FieldText.
    in.Text(bill.szCaller, sizeof(bill.szCaller));
    in.Text(bill.szCalled, sizeof(bill.szCalled));
    in.Text(bill.stStartTime, sizeof(bill.stStartTime));
    in.Text(bill.stEndTime, sizeof(bill.stEndTime));
    bill.ulTimeSpan = in.U32(order);
    bill.ulTotalCount = in.U32(order);
    bill.ulTotalFee = in.U32(order);
    return Finish(in, bill);
}

Decoded<std::uint32_t> DecodeBillCsn(std::span<const std::uint8_t> frame, ByteOrder order) {
    ByteReader in(frame);
    // Any command with at least a 4-byte body passes, matching the 4 that RequiredBodySize demands
    // for bill frames other than CMD_BILL.
    if (FrameError e = OpenBody(in, frame, IsAnyCmd, 4); e != FrameError::None) return {e, {}};
    return Finish(in, in.U32(order));
}

Decoded<CommFrameBillAck> DecodeBillAck(std::span<const std::uint8_t> frame, ByteOrder order) {
    ByteReader in(frame);
    if (FrameError e = OpenBody(in, frame, IsBillAckCmd, kBillAckBodySize); e != FrameError::None)
        return {e, {}};
    CommFrameBillAck ack;
    ack.ulCsn = in.U32(order);
    return Finish(in, ack);
}

Decoded<CommFramePortCmd> DecodePortCmd(std::span<const std::uint8_t> frame, ByteOrder order) {
    ByteReader in(frame);
    // The shorter answer body is checked first, and the longer command body is checked only once
    // the kind is known.
    if (FrameError e = OpenBody(in, frame, IsPortCmdOrAnswer, kPortAnswerBodySize); e != FrameError::None) {
        return {e, {}};
    }
    // This is the third command byte, and its bounds were already checked by OpenBody.
    const std::uint8_t ucCmd = frame[kLayer3Size + 2];
    // A lock command shorter than kPortCmdBodySize is rejected here, although it would have passed
    // the answer-sized check.
    if (IsLockCommand(ucCmd) && in.Remaining() < kPortCmdBodySize) return {FrameError::ShortBody, {}};
    CommFramePortCmd body;
    body.m_nEIA_NO = in.U16(order);
    body.m_nPortNo = in.U8();
    body.m_nValidFlag = in.U8();
    // Answers have no reserved bytes, so for them body.reserved stays default-initialised.
    if (IsLockCommand(ucCmd)) in.Bytes(body.reserved);
    return Finish(in, body);
}

Decoded<CommFrameDomainName> DecodeDomainName(std::span<const std::uint8_t> frame, ByteOrder order) {
    ByteReader in(frame);
    if (FrameError e = OpenBody(in, frame, IsDomainNameCmd, kDomainNameBodySize); e != FrameError::None) {
        return {e, {}};
    }
    CommFrameDomainName body;
    body.m_nEIA_NO = in.U16(order);
    in.Text(body.m_cDomain_Name, sizeof(body.m_cDomain_Name));
    body.m_nValidFlag = in.U8();
    return Finish(in, body);
}

Decoded<CommFramePortStatus> DecodePortStatus(std::span<const std::uint8_t> frame, ByteOrder order) {
    ByteReader in(frame);
    if (FrameError e = OpenBody(in, frame, IsPortStatusCmd, kPortStatusBodySize); e != FrameError::None) {
        return {e, {}};
    }
    CommFramePortStatus body;
    body.m_nEIA_NO = in.U16(order);
    // The count is read as is and not checked against the arrays; all of m_nPortNo, m_nStatus and
    // m_nManager are read at full width whatever it says.
    body.m_nPort_NUM = in.U32(order);
    in.Bytes(body.m_nPortNo);
    body.m_nValidFlag = in.U8();
    in.Bytes(body.m_nStatus);
    in.Bytes(body.m_nManager);
    return Finish(in, body);
}

Decoded<CommFrameEiaLockResult> DecodeEiaLockResult(std::span<const std::uint8_t> frame) {
    ByteReader in(frame);
    if (FrameError e = OpenBody(in, frame, IsLockResultCmd, kEiaLockResultBodySize); e != FrameError::None) {
        return {e, {}};
    }
    CommFrameEiaLockResult body;
    // This body is little-endian whatever the buffer's order, so the decoder takes no order
    // parameter.
    body.m_nEIA_NO = in.U16(ByteOrder::Little);
    body.m_nPort_NUM = in.U32(ByteOrder::Little);
    body.m_nLockKind = in.U8();
    in.Bytes(body.m_nPortNo);
    in.Bytes(body.m_nFailFlag);
    return Finish(in, body);
}

FrameBytes EncodeFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd, ByteOrder order) {
    // With a body size of 0, the frame is just the headers and ulSize equals kCmdSize.
    return NewFrame(head, cmd, 0, order);
}

FrameBytes EncodeBillFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd, const CommFrameBill& bill,
                           ByteOrder order) {
    FrameBytes frame = NewFrame(head, cmd, kBillBodySize, order);
    ByteWriter out = BodyWriter(frame);
    out.U32(bill.ulCsn, order);
    out.U32(bill.ulBillCsn, order);
    out.U16(bill.usEIA_no, order);
    out.U8(bill.usPortNo);
    out.U8(bill.usValidFlag);
    out.Text(bill.szCaller, sizeof(bill.szCaller));
    out.Text(bill.szCalled, sizeof(bill.szCalled));
    out.Text(bill.stStartTime, sizeof(bill.stStartTime));
    out.Text(bill.stEndTime, sizeof(bill.stEndTime));
    out.U32(bill.ulTimeSpan, order);
    out.U32(bill.ulTotalCount, order);
    out.U32(bill.ulTotalFee, order);
    // Fails if the layout constant and the fields written here disagree, so adding a bill field
    // means changing kBillBodySize as well.
    assert(out.Ok() && out.Position() == frame.size());
    return frame;
}

FrameBytes EncodeBillAckFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                              const CommFrameBillAck& ack, ByteOrder order) {
    FrameBytes frame = NewFrame(head, cmd, kBillAckBodySize, order);
    ByteWriter out = BodyWriter(frame);
    out.U32(ack.ulCsn, order);
    assert(out.Ok() && out.Position() == frame.size());
    return frame;
}

FrameBytes EncodePortCmdFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                              const CommFramePortCmd& body, ByteOrder order) {
    const bool command = IsLockCommand(cmd.ucCmd);
    // The body size follows the command kind exactly as DecodePortCmd expects it: lock commands
    // get the reserved bytes and answers do not.
    FrameBytes frame = NewFrame(head, cmd, command ? kPortCmdBodySize : kPortAnswerBodySize, order);
    ByteWriter out = BodyWriter(frame);
    out.U16(body.m_nEIA_NO, order);
    out.U8(body.m_nPortNo);
    out.U8(body.m_nValidFlag);
    if (command) out.Bytes(body.reserved);
    assert(out.Ok() && out.Position() == frame.size());
    return frame;
}

FrameBytes EncodeDomainNameFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                                 const CommFrameDomainName& body, ByteOrder order) {
    FrameBytes frame = NewFrame(head, cmd, kDomainNameBodySize, order);
    ByteWriter out = BodyWriter(frame);
    out.U16(body.m_nEIA_NO, order);
    out.Text(body.m_cDomain_Name, sizeof(body.m_cDomain_Name));
    out.U8(body.m_nValidFlag);
    assert(out.Ok() && out.Position() == frame.size());
    return frame;
}

FrameBytes EncodePortStatusFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                                 const CommFramePortStatus& body, ByteOrder order) {
    FrameBytes frame = NewFrame(head, cmd, kPortStatusBodySize, order);
    ByteWriter out = BodyWriter(frame);
    out.U16(body.m_nEIA_NO, order);
    out.U32(body.m_nPort_NUM, order);
    out.Bytes(body.m_nPortNo);
    out.U8(body.m_nValidFlag);
    out.Bytes(body.m_nStatus);
    out.Bytes(body.m_nManager);
    assert(out.Ok() && out.Position() == frame.size());
    return frame;
}

FrameBytes EncodeEiaLockResultFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                                    const CommFrameEiaLockResult& body) {
    // The headers are written directly in network order and the body in little-endian, producing
    // the frame in the form a box sends it.
    FrameBytes frame = NewFrame(head, cmd, kEiaLockResultBodySize, ByteOrder::Network);
    ByteWriter out = BodyWriter(frame);
    out.U16(body.m_nEIA_NO, ByteOrder::Little);
    out.U32(body.m_nPort_NUM, ByteOrder::Little);
    out.U8(body.m_nLockKind);
    out.Bytes(body.m_nPortNo);
    out.Bytes(body.m_nFailFlag);
    assert(out.Ok() && out.Position() == frame.size());
    return frame;
}

std::size_t RequiredBodySize(std::uint32_t srcMpe, std::uint8_t ucCmd) {
    // For example, srcMpe MPE_BILL with CMD_BILL_ACK needs 4 bytes for ulCsn, while CMD_BILL needs
    // the full bill body.
    if (srcMpe == MPE_BILL) return ucCmd == CMD_BILL ? kBillBodySize : 4;  // every bill carries its ulCsn
    // A frame from any module other than MPE_BILL or MPE_PORTCMD needs no body, and neither does
    // an unlisted port command (the default case).
    if (srcMpe != MPE_PORTCMD) return 0;
    switch (ucCmd) {
        case CMD_DOMAIN_NAME_ANSWER:
            return kDomainNameBodySize;
        case CMD_PORT_QUERY_ANSWER:
        case CMD_PORT_UNLOCK_ANSWER:
        case CMD_PORT_LOCK_ANSWER:
            return kPortAnswerBodySize;
        case CMD_PORT_STATUS_REPORT:
            return kPortStatusBodySize;
        case CMD_EIA_UNLOCK_RESULT:
        case CMD_EIA_LOCK_RESULT:
            return kEiaLockResultBodySize;
        default:
            return 0;
    }
}
