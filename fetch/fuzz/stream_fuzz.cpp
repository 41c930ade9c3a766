// The link's stream cutting: the input is cut into receives whose sizes come from its own bytes;
// every frame that comes out is one whole packet.
#include "fetch/frame/cframeassembler.h"
#include "fetch/include/cpacket.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    CFrameAssembler assembler;
    std::vector<std::vector<std::uint8_t>> frames;
    while (!rest.empty() && !assembler.Broken()) {
        const std::size_t take = std::min(piece, rest.size());
        assembler.Feed(rest.first(take), &frames);
        rest = rest.subspan(take);
    }
    for (const auto& frame : frames) {
        CPacket packet;
        if (packet.Read(frame) != CPacket::Parse::Ok) std::abort();
    }
    return 0;
}
