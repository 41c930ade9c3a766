#pragma once

#include "frames/callticket.h"
#include "frames/tracesink.h"

#include <cstdint>
#include <span>
#include <string_view>

// Byte-order conversion of whole frames, in place. A received frame is converted to host
// order exactly once, on the program's private copy; converting it twice would swap its
// fields back. Each operation writes "Begin <name>" and "End <name>" at level 0.
//
// A field that does not fit in the buffer is left alone (never read or written past the
// end) and the operation returns false; CopyReceivedFrame (framereceive.h) rejects such
// frames before they get here.

// Every received frame: the five layer-3 fields, then the body by srcMpe (37: bill, 53: port).
bool ConvertToHostBYTEs(std::span<std::uint8_t> frame, TraceSink& trace = AppTraceSink());
// ulCsn always; with ucCmd 1 also ulBillCsn, usEIA_no, ulTimeSpan, ulTotalCount, ulTotalFee.
bool ConvertBillToHostBYTEs(std::span<std::uint8_t> frame, TraceSink& trace = AppTraceSink());
// m_nEIA_NO for ucCmd 0x20 to 0x23; m_nEIA_NO and m_nPort_NUM for 0x24; nothing otherwise.
bool ConvertPortToHostBYTEs(std::span<std::uint8_t> frame, TraceSink& trace = AppTraceSink());
// Every frame before it is sent: the body by dstMpe (37: ulCsn; 53 with ucCmd 0x12 or 0x13:
// m_nEIA_NO), judged before the header is converted, then the five layer-3 fields.
bool ConvertToNtBYTEs(std::span<std::uint8_t> frame, TraceSink& trace = AppTraceSink());

// Turns the box's 14-digit time "YYYYMMDDhhmmss" into "YYYY-MM-DD hh:mm:ss". The pieces are
// taken by position, so a shorter text gives empty or short pieces; the result is cut to 19
// characters and always terminated.
void ConvertDateFormat(std::string_view boxTime, char (&out)[kTicketTimeSize],
                       TraceSink& trace = AppTraceSink());
