#include "frametrace.h"

#include "framecodec.h"
#include "linktrace.h"

#include <string>

void TraceReceivedFrame(LinkTrace& trace, std::span<const std::uint8_t> frame) {
    if (!trace.Wants(LinkTrace::kLogLines)) return;
    const auto head = DecodeLayer3(frame, ByteOrder::Network);
    if (!head) return;
    if (head.value.srcMpe == MPE_BILL) {
        const auto bill = DecodeBill(frame, ByteOrder::Network);
        if (!bill) return;
        const CommFrameBill& b = bill.value;
        trace.Line("recv billcsn:%u, msgcsn:%u, port:%u, called:%s, start:%s, end:%s, flag:%u, len:%u\r\n",
                   b.ulBillCsn, b.ulCsn, b.usPortNo, std::string(FieldText(b.szCalled)).c_str(),
                   std::string(FieldText(b.stStartTime)).c_str(), std::string(FieldText(b.stEndTime)).c_str(),
                   b.usValidFlag, static_cast<unsigned>(frame.size()));
    } else if (head.value.srcMpe == MPE_PORTCMD) {
        const auto status = DecodePortStatus(frame, ByteOrder::Network);
        if (!status) return;
        const CommFramePortStatus& s = status.value;
        trace.Line("port state:\r\n");
        for (std::size_t i = 0; i < PortEntryCount(s.m_nPort_NUM); ++i) {
            trace.Line("port: %u , hook: %s, lock : %s\r\n", s.m_nPortNo[i],
                       s.m_nStatus[i] == PORT_ON_HOOK ? "on" : "off",
                       s.m_nManager[i] == PORT_LOCKED ? "yes" : "no");
        }
    }
}

void TraceSentFrame(LinkTrace& trace, std::span<const std::uint8_t> frame) {
    if (!trace.Wants(LinkTrace::kLogLines)) return;
    const auto head = DecodeLayer3(frame, ByteOrder::Network);
    if (!head || head.value.dstMpe != MPE_BILL) return;
    const auto ack = DecodeBillAck(frame, ByteOrder::Network);
    if (ack) trace.Line("ack bill msgcsn:%u\r\n", ack.value.ulCsn);
}
