/*
 * Builds the frames the host sends, filling in headers and command bytes and passing them to the
 * framecodec encoders in host order. Requests go from processor HOST_PROCESSOR_ID, module
 * MPE_HOST, to the MPE_PORTCMD module of the target processor. A bill acknowledgement instead
 * mirrors the bill's own addressing. A whole-box lock request is first filled by MakePortLockBatch
 * and then expanded by BuildPortLockBatch into one single-port command per used entry.
 */
#include "frames/framebuild.h"

#include "frames/framecodec.h"

namespace {

// Leaves ulSize unset because the encoders work it out from the body they write.
CommFrameLayer3 ToBox(std::uint32_t dstProcessorId) {
    CommFrameLayer3 head;
    head.srcProcessorId = HOST_PROCESSOR_ID;
    head.srcMpe = MPE_HOST;
    head.dstProcessorId = dstProcessorId;
    head.dstMpe = MPE_PORTCMD;
    return head;
}

FrameBytes PortCommand(std::uint16_t eiaNo, std::uint8_t portNo, bool lock, std::uint8_t csn,
                       std::uint8_t boardType) {
    // ucCmdCsn and ucBoardType are passed through so that batch frames can carry their sequence
    // number and the batch size; a single command sets both to SINGLE_COMMAND.
    CommFrameCmd cmd{csn, boardType, lock ? CMD_PORT_LOCK : CMD_PORT_UNLOCK};
    CommFramePortCmd body;
    body.m_nEIA_NO = eiaNo;
    body.m_nPortNo = portNo;
    body.m_nValidFlag = 1;
    // The EIA number itself becomes dstProcessorId, so each box is addressed by its EIA number.
    return EncodePortCmdFrame(ToBox(eiaNo), cmd, body, ByteOrder::Host);
}

}  // namespace

// billHead must already be in host order; the swapped source and destination send the
// acknowledgement back to the processor and module that sent the bill.
FrameBytes BuildBillAck(const CommFrameLayer3& billHead, const CommFrameCmd& billCmd, std::uint32_t ulCsn) {
    CommFrameLayer3 head;
    head.srcProcessorId = billHead.dstProcessorId;
    head.srcMpe = billHead.dstMpe;
    head.dstProcessorId = billHead.srcProcessorId;
    head.dstMpe = billHead.srcMpe;
    CommFrameCmd cmd{billCmd.ucCmdCsn, billCmd.ucBoardType, CMD_BILL_ACK};
    return EncodeBillAckFrame(head, cmd, CommFrameBillAck{ulCsn}, ByteOrder::Host);
}

// Both processor ids are HOST_PROCESSOR_ID here, because a query is not aimed at a single box.
FrameBytes BuildDomainNameQuery() {
    return EncodeFrame(ToBox(HOST_PROCESSOR_ID),
                       CommFrameCmd{SINGLE_COMMAND, SINGLE_COMMAND, CMD_DOMAIN_NAME_QUERY}, ByteOrder::Host);
}

FrameBytes BuildPortStatusQuery() {
    return EncodeFrame(ToBox(HOST_PROCESSOR_ID),
                       CommFrameCmd{SINGLE_COMMAND, SINGLE_COMMAND, CMD_PORT_STATUS_QUERY}, ByteOrder::Host);
}

FrameBytes BuildPortLockCmd(std::uint16_t eiaNo, std::uint8_t portNo, bool lock) {
    return PortCommand(eiaNo, portNo, lock, SINGLE_COMMAND, SINGLE_COMMAND);
}

std::vector<FrameBytes> BuildPortLockBatch(const PortLockBatch& batch, bool lock) {
    // Only the low byte of m_nPort_NUM counts before PortEntryCount caps it. For example, 0x105
    // gives 5 entries and therefore 5 frames.
    const std::size_t count = PortEntryCount(batch.m_nPort_NUM & 0xFFu);
    std::vector<FrameBytes> frames;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Frame i carries sequence number i + 1 (1 to N) and board type N. Because N is at most
        // 64, both values fit the uint8_t casts.
        frames.push_back(PortCommand(batch.m_nEIA_NO, batch.m_nPortNo[i], lock,
                                     static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(count)));
    }
    return frames;
}

PortLockBatch MakePortLockBatch(std::uint16_t eiaNo, bool lock, std::span<const std::uint8_t> ports) {
    PortLockBatch batch;
    // Input beyond kMaxPortEntries is dropped. For example, 70 ports yield a batch of 64 with
    // m_nPort_NUM 64.
    const std::size_t count = ports.size() < kMaxPortEntries ? ports.size() : kMaxPortEntries;
    batch.m_nEIA_NO = eiaNo;
    batch.m_nPort_NUM = static_cast<std::uint32_t>(count);
    batch.m_nLockKind = lock ? PORT_LOCKED : PORT_UNLOCKED;
    // Every slot is written, not just the used ones, so slots from count onward hold UNUSED_ENTRY
    // instead of leftover values. With 3 ports, slots 0 to 2 get the ports and fail flag 0, and
    // all later slots get UNUSED_ENTRY.
    for (std::size_t i = 0; i < kMaxPortEntries; ++i) {
        batch.m_nPortNo[i] = i < count ? ports[i] : UNUSED_ENTRY;
        batch.m_nFailFlag[i] = i < count ? 0 : UNUSED_ENTRY;
    }
    return batch;
}
