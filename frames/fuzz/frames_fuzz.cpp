// Fuzz target for the received-frame path: what a box sends goes through the copy and its
// checks, the conversion to host order, the trace dump, the acceptance rule and the decoders,
// and a bill becomes a call ticket. Beyond "no fault", it checks that a frame decoded from
// the wire equals the same frame decoded after the in-place conversion, and that tickets hold
// terminated texts within their widths.
#include "frames/billticket.h"
#include "frames/commframe.h"
#include "frames/framecodec.h"
#include "frames/framereceive.h"
#include "frames/tracesink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

// Formats every line as the program would with the trace fully on, then drops it.
class FormatOnlySink final : public TraceSink {
public:
    bool Wants(int) const override { return true; }
    void Levelled(int, const char* message) override { Check(std::strlen(message) < 1024); }
    void Always(const char* message) override { Check(std::strlen(message) < 1024); }
    static void Check(bool condition) {
        if (!condition) std::abort();
    }
};

template <std::size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

void CheckBill(std::span<const std::uint8_t> wire, std::span<const std::uint8_t> host, TraceSink& sink) {
    Decoded<CommFrameBill> fromHost = DecodeBill(host, ByteOrder::Host);
    Decoded<CommFrameBill> fromWire = DecodeBill(wire, ByteOrder::Network);
    FormatOnlySink::Check(fromHost.Ok() == fromWire.Ok());
    if (!fromHost) return;
    FormatOnlySink::Check(fromHost.value == fromWire.value);
    CallTicket ticket = BillToTicket(fromHost.value, 100, sink);
    FormatOnlySink::Check(Terminated(ticket.caller) && Terminated(ticket.called));
    FormatOnlySink::Check(std::strlen(ticket.caller) <= 19 &&
                          std::strlen(ticket.called) <= kTicketCalledKeep);
    FormatOnlySink::Check(Terminated(ticket.start_time) && Terminated(ticket.end_time));
    FormatOnlySink::Check(ticket.total_fee == static_cast<double>(fromHost.value.ulTotalFee));
}

void CheckPort(std::span<const std::uint8_t> wire, std::span<const std::uint8_t> host, std::uint8_t ucCmd) {
    switch (ucCmd) {
        case CMD_DOMAIN_NAME_ANSWER: {
            auto a = DecodeDomainName(host, ByteOrder::Host), b = DecodeDomainName(wire, ByteOrder::Network);
            FormatOnlySink::Check(a.Ok() && b.Ok() && a.value == b.value);
            break;
        }
        case CMD_PORT_QUERY_ANSWER:
        case CMD_PORT_UNLOCK_ANSWER:
        case CMD_PORT_LOCK_ANSWER: {
            auto a = DecodePortCmd(host, ByteOrder::Host), b = DecodePortCmd(wire, ByteOrder::Network);
            FormatOnlySink::Check(a.Ok() && b.Ok() && a.value == b.value);
            break;
        }
        case CMD_PORT_STATUS_REPORT: {
            auto a = DecodePortStatus(host, ByteOrder::Host), b = DecodePortStatus(wire, ByteOrder::Network);
            FormatOnlySink::Check(a.Ok() && b.Ok() && a.value == b.value);
            break;
        }
        case CMD_EIA_UNLOCK_RESULT:
        case CMD_EIA_LOCK_RESULT: {
            auto a = DecodeEiaLockResult(host), b = DecodeEiaLockResult(wire);
            FormatOnlySink::Check(a.Ok() && b.Ok() && a.value == b.value);
            break;
        }
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FormatOnlySink sink;
    const std::span<const std::uint8_t> delivered(data, size);
    Decoded<ReceivedFrame> received = ReceiveFrame(delivered, sink);
    if (!received) return 0;
    const ReceivedFrame& frame = received.value;
    // The copy is exactly the frame the header announces, never more than arrived.
    FormatOnlySink::Check(frame.bytes.size() == kLayer3Size + frame.layer3.ulSize &&
                          frame.bytes.size() <= size);
    const std::span<const std::uint8_t> wire = delivered.first(frame.bytes.size());
    AcceptFrame(frame.layer3, sink);
    if (frame.layer3.srcMpe == MPE_BILL) {
        Decoded<std::uint32_t> csn = DecodeBillCsn(frame.bytes, ByteOrder::Host);
        FormatOnlySink::Check(csn.Ok() && csn.value == DecodeBillCsn(wire, ByteOrder::Network).value);
        CheckBill(wire, frame.bytes, sink);
    } else if (frame.layer3.srcMpe == MPE_PORTCMD) {
        CheckPort(wire, frame.bytes, frame.cmd.ucCmd);
    }
    return 0;
}
