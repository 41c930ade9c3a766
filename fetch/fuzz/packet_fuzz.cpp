// Every parse of a received packet: the header, the attribute walk, the three records and the
// compressed form.
#include "cfilerecord.h"
#include "clogrecord.h"
#include "cpacket.h"
#include "cversionrecord.h"
#include "czipdata.h"
#include "protocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CPacket packet;
    if (packet.Read(std::span(data, size)) != CPacket::Parse::Ok) return 0;
    if (packet.TotalLength() != size) std::abort();
    for (const CPacket::Attribute& attribute : packet.Attributes()) {
        CVersionRecord::Decode(attribute.value);
        CFileRecord::Decode(attribute.value);
        CLogRecord::Decode(attribute.value);
    }
    packet.FindU32(proto::kTagResult);
    packet.FindU16(proto::kTagResult);
    packet.FindU8(proto::kTagResult);
    if (auto inner = CZipdata::DecompressPacket(packet, 1u << 20)) {
        for (const CPacket::Attribute& attribute : inner->Attributes()) CFileRecord::Decode(attribute.value);
    }
    return 0;
}
