// Everything the link reads from outside: the TCP stream of a box (cut at every offset the first
// byte chooses), the boxes' UDP packets, the program's UDP packets as the stand-in box reads
// them, and the trace window messages.
#include "portwire/streamenvelope.h"
#include "portwire/udppacket.h"
#include "portwire/windowmessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

// The link's own handling of a stream: bytes arrive in chunks into a 2048-byte buffer and whole
// packets are taken from its front.
void FeedStream(std::span<const std::uint8_t> input) {
    if (input.empty()) return;
    const std::size_t chunk = 1 + input[0] % 97;
    input = input.subspan(1);
    std::uint8_t buffer[kMaxPacket];
    std::size_t held = 0;
    while (!input.empty()) {
        const std::size_t n = std::min({chunk, input.size(), sizeof(buffer) - held});
        if (n == 0) __builtin_trap();  // a valid partial packet always leaves room
        std::memcpy(buffer + held, input.data(), n);
        held += n;
        input = input.subspan(n);
        std::size_t offset = 0;
        for (;;) {
            const EnvelopeParse packet = ParseEnvelope({buffer + offset, held - offset});
            if (packet.status == EnvelopeStatus::Bad) return;
            if (packet.status == EnvelopeStatus::Incomplete) break;
            if (packet.consumed > held - offset || packet.payloadLength > kMaxPayload) __builtin_trap();
            offset += packet.consumed;
        }
        std::memmove(buffer, buffer + offset, held - offset);
        held -= offset;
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
