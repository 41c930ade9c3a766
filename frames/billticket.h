#pragma once

#include "frames/callticket.h"
#include "frames/commframe.h"
#include "frames/tracesink.h"

#include <cstdint>

// The frame kind of a bill: a duration of 0 announces a call start whatever the flag; else
// flag 2 is an interim bill, flag 1 the end of the call, and any other flag gives none.
std::uint8_t BillFrameKind(std::uint32_t timeSpan, std::uint8_t validFlag);

// The call ticket a bill body makes, zero-filled first: csn, eia_no, port_no, valid_flag,
// caller and called (GBK made UTF-8, each at most 19 characters that fit the field),
// start_time and end_time (with box_end_time a copy of end_time)
// (ConvertDateFormat), time_span, counter, total_fee = ulTotalFee * feePercent / 100 in whole
// units, and frame_kind, whose name goes to the trace at level 1.
// What the bill does not tell is left empty for the agent and the rating: eia_name,
// recv_time, stime_span, call_type, address and rate.
CallTicket BillToTicket(const CommFrameBill& bill, std::uint32_t feePercent = 100,
                        TraceSink& trace = AppTraceSink());
