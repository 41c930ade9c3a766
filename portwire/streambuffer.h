#pragma once

#include "portwire/streamenvelope.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The bytes of one box's TCP stream between the socket and the envelope parser: the receive
// appends into Space() and Commit()s what arrived, Next() takes whole packets from the front, and
// Reclaim() moves what is left to the start so the next receive has room. A valid partial packet
// always fits, because the largest packet fills the buffer exactly.
class StreamBuffer {
public:
    // One packet taken from the front, or why none could be.
    struct Packet {
        EnvelopeStatus status = EnvelopeStatus::Incomplete;
        std::span<const std::uint8_t> payload;  // empty for a keep-alive
    };

    // Where the next bytes go; empty only when a whole packet waits to be taken.
    std::span<std::uint8_t> Space() { return {bytes_.data() + held_, bytes_.size() - held_}; }
    // n bytes arrived in Space(); n is at most its size.
    void Commit(std::size_t n);

    // The next whole packet. Incomplete: more bytes are needed (nothing taken). Bad: the stream
    // cannot be resynchronised (nothing taken; the link is reset). The payload stays valid until
    // the next Commit or Reclaim.
    Packet Next();

    // Forgets the packets taken and moves the bytes still held to the front.
    void Reclaim();
    // Forgets everything, as for a new link.
    void Clear() { taken_ = held_ = 0; }

    std::size_t Held() const { return held_ - taken_; }

private:
    std::array<std::uint8_t, kMaxPacket> bytes_{};
    std::size_t taken_ = 0;  // bytes at the front already handed out as packets
    std::size_t held_ = 0;   // bytes received, the taken ones included
};
