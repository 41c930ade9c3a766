/*
 * Swaps the fixed-position integer fields of a frame in place, between network and host order.
 * Each field goes through its own ByteReader and ByteWriter, so an offset beyond the buffer makes
 * the call return false instead of overrunning. On receipt, ConvertToHostBYTEs swaps the header
 * first and then picks the body converter from the host-order srcMpe. Before sending,
 * ConvertToNtBYTEs does the reverse: it reads dstMpe and the command while the frame is still in
 * host order, swaps the body, and swaps the header last. ConvertDateFormat separately reformats a
 * box timestamp into ticket text.
 */
#include "frames/frameconvert.h"

#include "frames/bytereader.h"
#include "frames/bytewriter.h"
#include "frames/commframe.h"

#include <cstddef>

namespace {

constexpr std::size_t kBodyOffset = kFrameHeadSize;
constexpr std::size_t kCmdOffset = wire::cmd::ucCmd;

// Rewrites one field from one byte order into the other.
bool Swap32(std::span<std::uint8_t> frame, std::size_t offset, ByteOrder from, ByteOrder to) {
    // If the field does not fit, nothing is written; when from and to are the same order, the
    // bytes come back unchanged.
    ByteReader in(frame);
    in.Seek(offset);
    const std::uint32_t value = in.U32(from);
    if (!in.Ok()) return false;
    ByteWriter out(frame);
    out.Seek(offset);
    out.U32(value, to);
    return out.Ok();
}

bool Swap16(std::span<std::uint8_t> frame, std::size_t offset, ByteOrder from, ByteOrder to) {
    ByteReader in(frame);
    in.Seek(offset);
    const std::uint16_t value = in.U16(from);
    if (!in.Ok()) return false;
    ByteWriter out(frame);
    out.Seek(offset);
    out.U16(value, to);
    return out.Ok();
}

bool SwapLayer3(std::span<std::uint8_t> frame, ByteOrder from, ByteOrder to) {
    bool ok = true;
    // Swap32 is the first operand, so every header field is attempted even after an earlier one
    // fails, and any failure still makes the result false.
    for (std::size_t offset = 0; offset < kLayer3Size; offset += 4)
        ok = Swap32(frame, offset, from, to) && ok;
    return ok;
}

// Reads a header field in the order the frame is in at that moment.
bool ReadU32At(std::span<const std::uint8_t> frame, std::size_t offset, ByteOrder order,
               std::uint32_t& value) {
    ByteReader in(frame);
    in.Seek(offset);
    value = in.U32(order);
    return in.Ok();
}

bool ReadCmdAt(std::span<const std::uint8_t> frame, std::uint8_t& ucCmd) {
    ByteReader in(frame);
    in.Seek(kCmdOffset);
    ucCmd = in.U8();
    return in.Ok();
}

}  // namespace

bool ConvertToHostBYTEs(std::span<std::uint8_t> frame, TraceSink& trace) {
    trace.Msg(0, "Begin ConvertToHostBYTEs");
    // The header must be in host order before srcMpe can be read to pick the body converter; if
    // the swap fails, the body is left alone.
    bool ok = SwapLayer3(frame, ByteOrder::Network, ByteOrder::Host);
    std::uint32_t srcMpe = 0;
    if (ok && ReadU32At(frame, wire::layer3::srcMpe, ByteOrder::Host, srcMpe)) {
        // Bodies from any other module are left unchanged, and the result is the header's.
        if (srcMpe == MPE_BILL)
            ok = ConvertBillToHostBYTEs(frame, trace);
        else if (srcMpe == MPE_PORTCMD)
            ok = ConvertPortToHostBYTEs(frame, trace);
    }
    trace.Msg(0, "End ConvertToHostBYTEs");
    return ok;
}

bool ConvertBillToHostBYTEs(std::span<std::uint8_t> frame, TraceSink& trace) {
    trace.Msg(0, "Begin ConvertBillToHostBYTEs");
    constexpr ByteOrder from = ByteOrder::Network, to = ByteOrder::Host;
    // ulCsn comes first in every bill body, so it is swapped before the command is even checked;
    // the command byte itself needs no swap.
    bool ok = Swap32(frame, kBodyOffset + wire::bill::ulCsn, from, to);
    std::uint8_t ucCmd = 0;
    ok = ReadCmdAt(frame, ucCmd) && ok;
    if (ok && ucCmd == CMD_BILL) {
        // The && chain stops at the first field that does not fit, leaving the fields after it
        // unswapped.
        ok = Swap32(frame, kBodyOffset + wire::bill::ulBillCsn, from, to) &&
             Swap32(frame, kBodyOffset + wire::bill::ulTimeSpan, from, to) &&
             Swap32(frame, kBodyOffset + wire::bill::ulTotalCount, from, to) &&
             Swap32(frame, kBodyOffset + wire::bill::ulTotalFee, from, to) &&
             Swap16(frame, kBodyOffset + wire::bill::usEIA_no, from, to);
    }
    trace.Msg(0, "End ConvertBillToHostBYTEs");
    return ok;
}

bool ConvertPortToHostBYTEs(std::span<std::uint8_t> frame, TraceSink& trace) {
    trace.Msg(0, "Begin ConvertPortToHostBYTEs");
    constexpr ByteOrder from = ByteOrder::Network, to = ByteOrder::Host;
    std::uint8_t ucCmd = 0;
    bool ok = ReadCmdAt(frame, ucCmd);
    // The single swap covers the domain-name answer and all port answers. This works only because
    // both layouts put m_nEIA_NO at the same offset, and the static_assert stops the build if they
    // ever differ.
    if (ok && ucCmd >= CMD_DOMAIN_NAME_ANSWER && ucCmd <= CMD_PORT_LOCK_ANSWER) {
        static_assert(wire::domain_name::m_nEIA_NO == wire::port_cmd::m_nEIA_NO);
        ok = Swap16(frame, kBodyOffset + wire::port_cmd::m_nEIA_NO, from, to);
    } else if (ok && ucCmd == CMD_PORT_STATUS_REPORT) {
        // Only the EIA number and the count are multi-byte; the port arrays are single bytes and
        // need no swap.
        ok = Swap16(frame, kBodyOffset + wire::port_status::m_nEIA_NO, from, to) &&
             Swap32(frame, kBodyOffset + wire::port_status::m_nPort_NUM, from, to);
    }
    trace.Msg(0, "End ConvertPortToHostBYTEs");
    return ok;
}

bool ConvertToNtBYTEs(std::span<std::uint8_t> frame, TraceSink& trace) {
    trace.Msg(0, "Begin ConvertToNtBYTEs");
    constexpr ByteOrder from = ByteOrder::Host, to = ByteOrder::Network;
    std::uint32_t dstMpe = 0;
    std::uint8_t ucCmd = 0;
    // dstMpe has to be read before the header is swapped, because afterwards its bytes are in
    // network order and would no longer match MPE_BILL or MPE_PORTCMD on a little-endian host.
    bool ok = ReadU32At(frame, wire::layer3::dstMpe, from, dstMpe) && ReadCmdAt(frame, ucCmd);
    if (ok && dstMpe == MPE_BILL) {
        ok = Swap32(frame, kBodyOffset + wire::bill_ack::ulCsn, from, to);
    } else if (ok && dstMpe == MPE_PORTCMD && (ucCmd == CMD_PORT_UNLOCK || ucCmd == CMD_PORT_LOCK)) {
        ok = Swap16(frame, kBodyOffset + wire::port_cmd::m_nEIA_NO, from, to);
    }
    // The header is swapped last and still runs when a body step failed, so the header is always
    // converted.
    ok = SwapLayer3(frame, from, to) && ok;
    trace.Msg(0, "End ConvertToNtBYTEs");
    return ok;
}

void ConvertDateFormat(std::string_view boxTime, char (&out)[kTicketTimeSize], TraceSink& trace) {
    trace.Msg(0, "Begin ConvertDateFormat");
    // Year, month, day, hour, minute, second, and the separator written after each.
    struct Piece {
        std::size_t from, width;
        char separator;
    };
    // Each piece is a start position and width within the 14 characters. An input of only 10
    // characters gives empty minute and second pieces, producing "YYYY-MM-DD hh::".
    static constexpr Piece kPieces[] = {{0, 4, '-'}, {4, 2, '-'},  {6, 2, ' '},
                                        {8, 2, ':'}, {10, 2, ':'}, {12, 2, 0}};
    std::size_t used = 0;
    auto put = [&](char c) {
        // Characters beyond kTicketTimeSize - 1 are dropped, which keeps the last slot free for
        // the terminator.
        if (used < kTicketTimeSize - 1) out[used++] = c;
    };
    for (const Piece& piece : kPieces) {
        for (std::size_t i = piece.from; i < piece.from + piece.width && i < boxTime.size(); ++i)
            put(boxTime[i]);
        if (piece.separator != 0) put(piece.separator);
    }
    // Everything after the text is zeroed, so the output is always terminated and holds no stale
    // characters from an earlier call.
    for (std::size_t i = used; i < kTicketTimeSize; ++i) out[i] = '\0';
    trace.Msg(0, "End ConvertDateFormat");
}
