#pragma once

#include <cstdint>
#include <span>

class LinkTrace;

// The link carries frames as opaque bytes; these read just enough of a frame, in network order,
// to trace bills, port status reports and bill answers as they pass. Other frames, and frames too
// short for their layout, are not traced. Nothing is decoded while no viewer wants the lines.
void TraceReceivedFrame(LinkTrace& trace, std::span<const std::uint8_t> frame);
void TraceSentFrame(LinkTrace& trace, std::span<const std::uint8_t> frame);
