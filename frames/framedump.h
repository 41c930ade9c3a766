#pragma once

#include "frames/tracesink.h"

#include <cstdint>
#include <span>

// Writes the trace dump of a received frame that is already in host order, one levelled line
// per item: the layer-3 and command headers, then by srcMpe and ucCmd the body fields. Body
// fields that the frame is too short to carry are not dumped; text fields are printed up to
// their width at most.
void DumpFrame(std::span<const std::uint8_t> frame, TraceSink& trace = AppTraceSink(), int level = 0);
