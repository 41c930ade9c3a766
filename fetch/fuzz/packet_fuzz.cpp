// Every parse of a received packet: the header, the attribute walk, the three records and the
// compressed form.
#include "fetch/include/cfilerecord.h"
#include "fetch/include/clogrecord.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/cversionrecord.h"
#include "fetch/include/protocol.h"
#include "fetch/zipdata/czipdata.h"

#include <cstdlib>

// Runs one fuzz input through every parse a received packet meets. A packet that reads Ok goes on:
// each attribute value is offered to all three record decoders, the result tag is looked up at all
// three numeric widths, and if a decompressed inner packet comes out, its attributes go to the
// file record decoder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CPacket packet;
    if (packet.Read(std::span(data, size)) != CPacket::Parse::Ok) return 0;
    // Read returns Ok only when the header's total length equals the buffer's, so a mismatch here
    // aborts and stops the run.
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
