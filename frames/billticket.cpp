/*
 * Turns a decoded bill body into a call ticket: numeric fields are copied, the caller and called
 * text is converted to UTF-8 and cut to fit, the fee is scaled by a percentage, both times are
 * reformatted through ConvertDateFormat, and the frame kind comes from BillFrameKind and is
 * traced.
 */
#include "frames/billticket.h"

#include "frames/boxtext.h"
#include "frames/frameconvert.h"

#include <cstring>
#include <string_view>

// The order of the tests matters: a duration of 0 wins over the flag, so timeSpan 0 with flag 1
// gives EIA_BILL_ACCOUNT_ON, not OFF.
std::uint8_t BillFrameKind(std::uint32_t timeSpan, std::uint8_t validFlag) {
    if (timeSpan == 0) return EIA_BILL_ACCOUNT_ON;
    if (validFlag == BILL_FLAG_MIDDLE) return EIA_BILL_ACCOUNT_MIDDLE_FRAME;
    if (validFlag == BILL_FLAG_END) return EIA_BILL_ACCOUNT_OFF;
    return EIA_BILL_ACCOUNT_NONE;
}

CallTicket BillToTicket(const CommFrameBill& bill, std::uint32_t feePercent, TraceSink& trace) {
    CallTicket ticket;
    ticket.csn = bill.ulBillCsn;
    ticket.eia_no = bill.usEIA_no;
    ticket.port_no = bill.usPortNo;
    ticket.valid_flag = bill.usValidFlag;
    // Box text is GBK; a byte that is no GBK becomes U+FFFD, and the cut keeps whole characters.
    SetFieldText(ticket.caller,
                 CutUtf8(BoxTextToUtf8(FieldText(bill.szCaller)), kTicketCallerSize - 1, kTicketCallerSize - 1));
    // The called field could hold 27 bytes but keeps at most kTicketCalledKeep characters, so a
    // 25-digit number keeps 19 digits; for the caller, six GBK ideographs take 18 UTF-8 bytes and
    // fit, while a seventh would need 21 bytes and is dropped.
    SetFieldText(ticket.called,
                 CutUtf8(BoxTextToUtf8(FieldText(bill.szCalled)), kTicketCalledSize - 1, kTicketCalledKeep));
    ticket.time_span = bill.ulTimeSpan;
    ticket.counter = bill.ulTotalCount;
    // In 64 bits: a fee times the percentage may not fit in 32.
    ticket.total_fee = static_cast<double>(std::uint64_t{bill.ulTotalFee} * feePercent / 100);
    ConvertDateFormat(FieldText(bill.stStartTime), ticket.start_time, trace);
    ConvertDateFormat(FieldText(bill.stEndTime), ticket.end_time, trace);
    // Must follow the end_time conversion; it copies the whole field, terminator included.
    std::memcpy(ticket.box_end_time, ticket.end_time, sizeof(ticket.box_end_time));
    ticket.frame_kind = BillFrameKind(bill.ulTimeSpan, bill.usValidFlag);
    // Only the three named kinds are traced; EIA_BILL_ACCOUNT_NONE logs nothing.
    switch (ticket.frame_kind) {
        case EIA_BILL_ACCOUNT_ON:
            trace.Msg(1, "EIA_BILL_ACCOUNT_ON");
            break;
        case EIA_BILL_ACCOUNT_MIDDLE_FRAME:
            trace.Msg(1, "EIA_BILL_ACCOUNT_MIDDLE_FRAME");
            break;
        case EIA_BILL_ACCOUNT_OFF:
            trace.Msg(1, "EIA_BILL_ACCOUNT_OFF");
            break;
        default:
            break;
    }
    return ticket;
}
