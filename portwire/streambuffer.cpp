/*
 * Keeps one fixed-size buffer with two marks, where Commit moves held_ forward, Next moves taken_
 * past each whole packet, and Reclaim slides the untaken rest to the front.
 */
#include "portwire/streambuffer.h"

#include <algorithm>
#include <cstring>

void StreamBuffer::Commit(std::size_t n) {
    // Clamped to the free space, so held_ never passes the buffer's size.
    held_ += std::min(n, bytes_.size() - held_);
}

StreamBuffer::Packet StreamBuffer::Next() {
    const std::span<const std::uint8_t> front(bytes_.data() + taken_, held_ - taken_);
    const EnvelopeParse parse = ParseEnvelope(front);
    if (parse.status != EnvelopeStatus::Complete) return {parse.status, {}};
    if (parse.consumed > front.size()) return {EnvelopeStatus::Bad, {}};
    taken_ += parse.consumed;
    // The payload follows the 6-byte envelope: with taken_ at 0 and L = 125, taken_ becomes 131.
    return {EnvelopeStatus::Complete, front.subspan(kEnvelopeSize, parse.payloadLength)};
}

void StreamBuffer::Reclaim() {
    if (taken_ == 0) return;
    std::memmove(bytes_.data(), bytes_.data() + taken_, held_ - taken_);
    held_ -= taken_;
    taken_ = 0;
}
