#pragma once

#include "frames/commframe.h"

#include <cstdint>
#include <span>
#include <vector>

// The frames the program sends, built in host order: pass each through ConvertToNtBYTEs
// right before it goes on the link.

// The answer to a received bill (its headers as converted to host order): source and
// destination swapped, ucCmdCsn and ucBoardType echoed, ucCmd 2, the bill's ulCsn.
FrameBytes BuildBillAck(const CommFrameLayer3& billHead, const CommFrameCmd& billCmd, std::uint32_t ulCsn);
// The EIA domain-name query (ucCmd 0x10) and the port status query (0x11).
FrameBytes BuildDomainNameQuery();
FrameBytes BuildPortStatusQuery();
// A single-port command: close the lock (0x13) when lock is true, else open it (0x12).
FrameBytes BuildPortLockCmd(std::uint16_t eiaNo, std::uint8_t portNo, bool lock);
// The single-port commands of a whole-box request, one per used entry: N is the low byte of
// the count, at most 64; frame i carries ucCmdCsn i + 1, ucBoardType N and port list entry i.
// A request of 0 entries gives no frames.
std::vector<FrameBytes> BuildPortLockBatch(const PortLockBatch& batch, bool lock);

// A whole-box request for the given ports (at most 64 are taken): kind PORT_LOCKED or
// PORT_UNLOCKED, used flags 0, every unused port and flag UNUSED_ENTRY.
PortLockBatch MakePortLockBatch(std::uint16_t eiaNo, bool lock, std::span<const std::uint8_t> ports);
