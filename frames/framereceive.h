#pragma once

#include "frames/commframe.h"
#include "frames/frameerror.h"
#include "frames/tracesink.h"

#include <cstdint>
#include <span>

// A received frame on its way into the program: the private copy, converted to host order,
// and its two headers as read after the conversion.
struct ReceivedFrame {
    FrameBytes bytes;
    CommFrameLayer3 layer3;
    CommFrameCmd cmd;
};

// Checks what the link delivered and copies the frame out of it: 20 + ulSize bytes, ulSize
// read from the network-order header. Rejected, without reading past the delivered bytes:
// fewer bytes than both headers (ShortHeader), an ulSize too small for the command header
// (SizeBelowHeader) or larger than what arrived (SizeBeyondData), and a body shorter than the
// layout its source module and command call for (ShortBody). Bytes after the frame are ignored.
Decoded<FrameBytes> CopyReceivedFrame(std::span<const std::uint8_t> delivered);

// The receiving steps before dispatch: CopyReceivedFrame, ConvertToHostBYTEs on the copy,
// then the trace dump of the copy at dumpLevel.
Decoded<ReceivedFrame> ReceiveFrame(std::span<const std::uint8_t> delivered,
                                    TraceSink& trace = AppTraceSink(), int dumpLevel = 0);

// The acceptance rule: only frames addressed to the program (dstProcessorId 0xFFFFFFFF and
// dstMpe 0) are accepted; any other is reported with an unconditional trace line and must be
// dropped without an answer.
bool AcceptFrame(const CommFrameLayer3& layer3, TraceSink& trace = AppTraceSink());
