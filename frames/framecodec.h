#pragma once

#include "frames/bytecursor.h"
#include "frames/commframe.h"
#include "frames/frameerror.h"

#include <cstdint>
#include <span>

// The one place where frames become bytes and bytes become frames. Every function takes the
// byte order of the buffer: ByteOrder::Network for frames as they travel (a box, or a test,
// speaking the wire), ByteOrder::Host for a received frame after ConvertToHostBYTEs and for a
// frame being built before ConvertToNtBYTEs. The body of CommFrameEiaLockResult is
// little-endian in every case, and only boxes send it, so its headers are in network order.
//
// Decoders take the whole frame and read only within it: a frame too short for the layout of
// its body gives FrameError::ShortBody (ShortHeader when even the headers are missing), a
// frame of another command gives FrameError::WrongKind. Text fields come back exactly as they
// were sent; read them with FieldText, which stops at the field's width.
//
// Encoders compute ulSize from the body they write; the ulSize passed in is not used.

Decoded<CommFrameLayer3> DecodeLayer3(std::span<const std::uint8_t> frame, ByteOrder order);
Decoded<CommFrameCmd> DecodeCmd(std::span<const std::uint8_t> frame);

// A bill with ucCmd 1.
Decoded<CommFrameBill> DecodeBill(std::span<const std::uint8_t> frame, ByteOrder order);
// The ulCsn of a bill frame of any command: the one body field every bill frame carries.
Decoded<std::uint32_t> DecodeBillCsn(std::span<const std::uint8_t> frame, ByteOrder order);
Decoded<CommFrameBillAck> DecodeBillAck(std::span<const std::uint8_t> frame, ByteOrder order);
// A lock command (0x12, 0x13: 14-byte body) or an answer to one (0x21 to 0x23: 4 bytes).
Decoded<CommFramePortCmd> DecodePortCmd(std::span<const std::uint8_t> frame, ByteOrder order);
Decoded<CommFrameDomainName> DecodeDomainName(std::span<const std::uint8_t> frame, ByteOrder order);
Decoded<CommFramePortStatus> DecodePortStatus(std::span<const std::uint8_t> frame, ByteOrder order);
Decoded<CommFrameEiaLockResult> DecodeEiaLockResult(std::span<const std::uint8_t> frame);

// A frame of headers only (queries, box states).
FrameBytes EncodeFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd, ByteOrder order);
FrameBytes EncodeBillFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd, const CommFrameBill& bill,
                           ByteOrder order);
FrameBytes EncodeBillAckFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                              const CommFrameBillAck& ack, ByteOrder order);
// Writes the 14-byte command body for 0x12 and 0x13 and the 4-byte answer body otherwise.
FrameBytes EncodePortCmdFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                              const CommFramePortCmd& body, ByteOrder order);
FrameBytes EncodeDomainNameFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                                 const CommFrameDomainName& body, ByteOrder order);
FrameBytes EncodePortStatusFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                                 const CommFramePortStatus& body, ByteOrder order);
FrameBytes EncodeEiaLockResultFrame(const CommFrameLayer3& head, const CommFrameCmd& cmd,
                                    const CommFrameEiaLockResult& body);

// The body length that the layout of a frame's kind needs, from its source module and
// command: what a received frame must at least carry for the conversion, the dump and the
// decoders to find every field they read.
std::size_t RequiredBodySize(std::uint32_t srcMpe, std::uint8_t ucCmd);
