// Everything the link reads from outside: the TCP stream of a box (cut at every offset the first
// byte chooses), the boxes' UDP packets, the program's UDP packets as the stand-in box reads
// them, and the trace window messages.
#include "portwire/streambuffer.h"
#include "portwire/udppacket.h"
#include "portwire/windowmessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

// A box's TCP stream through the link's own stream buffer, in chunks of a size the first byte
// chooses, exactly as the link's receive takes it from the socket.
void FeedStream(std::span<const std::uint8_t> input) {
    if (input.empty()) return;
    const std::size_t chunk = 1 + input[0] % 97;
    input = input.subspan(1);
    StreamBuffer stream;
    while (!input.empty()) {
        const std::span<std::uint8_t> space = stream.Space();
        const std::size_t n = std::min({chunk, input.size(), space.size()});
        if (n == 0) __builtin_trap();  // a valid partial packet always leaves room
        std::memcpy(space.data(), input.data(), n);
        stream.Commit(n);
        input = input.subspan(n);
        for (;;) {
            const StreamBuffer::Packet packet = stream.Next();
            if (packet.status == EnvelopeStatus::Bad) return;
            if (packet.status == EnvelopeStatus::Incomplete) break;
            if (packet.payload.size() > kMaxPayload) __builtin_trap();
        }
        stream.Reclaim();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    FeedStream(input);

    const UdpDecode box = DecodeBoxPacket(input);
    if (box.status == UdpStatus::Ok) {
        if (box.packet.data.size() > size) __builtin_trap();
        DecodeAnnouncement(box.packet.data);
        DecodeBoxName(box.packet.data);
        DecodeBoxTrace(box.packet.data);
    }
    MagicText(input);
    const UdpDecode host = DecodeHostPacket(input);
    if (host.status == UdpStatus::Ok) {
        DecodeInvite(host.packet.data);
        DecodeFindName(host.packet.data);
        DecodeTraceSwitch(host.packet.data);
    }
    DecodeWindowMessage(input);
    DecodeCopyData(input);
    return 0;
}
