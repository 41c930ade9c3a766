#include "portwire/frametrace.h"

#include "frames/bytereader.h"
#include "frames/commframe.h"
#include "portwire/linktrace.h"

#include <string>

namespace {

// Single fields of a frame in network order, read at their wire offsets (commframe.h). The
// library traces a handful of fields and carries only the layouts, not the host's codec; each
// read goes through the bounds-checked cursor, and a caller first checks that the frame is long
// enough for the whole layout, so that a frame too short for it is not traced at all.
class FrameFields {
public:
    explicit FrameFields(std::span<const std::uint8_t> frame) : frame_(frame) {}

    bool HasLayer3() const { return frame_.size() >= kLayer3Size; }
    // Both headers, command ucCmd and a body of at least bodySize bytes.
    bool Carries(std::uint8_t ucCmd, std::size_t bodySize) const {
        return frame_.size() >= kFrameHeadSize + bodySize && At(wire::cmd::ucCmd).U8() == ucCmd;
    }

    std::uint32_t Layer3(std::size_t offset) const { return At(offset).U32(ByteOrder::Network); }
    std::uint8_t BodyU8(std::size_t offset) const { return At(kFrameHeadSize + offset).U8(); }
    std::uint32_t BodyU32(std::size_t offset) const {
        return At(kFrameHeadSize + offset).U32(ByteOrder::Network);
    }
    void BodyBytes(std::size_t offset, std::span<std::uint8_t> out) const {
        At(kFrameHeadSize + offset).Bytes(out);
    }
    // A fixed-width text field up to its first NUL, or the whole width when it has none.
    template <std::size_t N>
    std::string BodyText(std::size_t offset) const {
        char field[N] = {};
        At(kFrameHeadSize + offset).Text(field, N);
        return std::string(FieldText(field));
    }

private:
    ByteReader At(std::size_t offset) const {
        ByteReader in(frame_);
        in.Seek(offset);
        return in;
    }

    std::span<const std::uint8_t> frame_;
};

void TraceBill(LinkTrace& trace, const FrameFields& f, std::size_t frameSize) {
    if (!f.Carries(CMD_BILL, kBillBodySize)) return;
    namespace bill = wire::bill;
    const std::string called = f.BodyText<sizeof(CommFrameBill::szCalled)>(bill::szCalled);
    const std::string start = f.BodyText<sizeof(CommFrameBill::stStartTime)>(bill::stStartTime);
    const std::string end = f.BodyText<sizeof(CommFrameBill::stEndTime)>(bill::stEndTime);
    trace.Line("recv billcsn:%u, msgcsn:%u, port:%u, called:%s, start:%s, end:%s, flag:%u, len:%u\r\n",
               f.BodyU32(bill::ulBillCsn), f.BodyU32(bill::ulCsn), f.BodyU8(bill::usPortNo), called.c_str(),
               start.c_str(), end.c_str(), f.BodyU8(bill::usValidFlag), static_cast<unsigned>(frameSize));
}

void TracePortStatus(LinkTrace& trace, const FrameFields& f) {
    if (!f.Carries(CMD_PORT_STATUS_REPORT, kPortStatusBodySize)) return;
    namespace status = wire::port_status;
    std::uint8_t portNo[kMaxPortEntries] = {};
    std::uint8_t hook[kMaxPortEntries] = {};
    std::uint8_t lock[kMaxPortEntries] = {};
    f.BodyBytes(status::m_nPortNo, portNo);
    f.BodyBytes(status::m_nStatus, hook);
    f.BodyBytes(status::m_nManager, lock);
    trace.Line("port state:\r\n");
    for (std::size_t i = 0; i < PortEntryCount(f.BodyU32(status::m_nPort_NUM)); ++i) {
        trace.Line("port: %u , hook: %s, lock : %s\r\n", portNo[i], hook[i] == PORT_ON_HOOK ? "on" : "off",
                   lock[i] == PORT_LOCKED ? "yes" : "no");
    }
}

}  // namespace

void TraceReceivedFrame(LinkTrace& trace, std::span<const std::uint8_t> frame) {
    if (!trace.Wants(LinkTrace::kLogLines)) return;
    const FrameFields fields(frame);
    if (!fields.HasLayer3()) return;
    const std::uint32_t srcMpe = fields.Layer3(wire::layer3::srcMpe);
    if (srcMpe == MPE_BILL) {
        TraceBill(trace, fields, frame.size());
    } else if (srcMpe == MPE_PORTCMD) {
        TracePortStatus(trace, fields);
    }
}

void TraceSentFrame(LinkTrace& trace, std::span<const std::uint8_t> frame) {
    if (!trace.Wants(LinkTrace::kLogLines)) return;
    const FrameFields fields(frame);
    if (!fields.HasLayer3() || fields.Layer3(wire::layer3::dstMpe) != MPE_BILL) return;
    if (fields.Carries(CMD_BILL_ACK, kBillAckBodySize)) {
        trace.Line("ack bill msgcsn:%u\r\n", fields.BodyU32(wire::bill_ack::ulCsn));
    }
}
