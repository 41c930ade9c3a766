#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Every packet on a box's TCP link, in both directions, is one envelope and its payload:
//
//   offset 0        4          6                 6 + L
//          +--------+----------+-----------------+
//          | sync   | L        | payload (L)     |
//          +--------+----------+-----------------+
//   sync:    the bytes 55 AA 55 AA
//   L:       uint16, big-endian, 0 to 2042; L = 0 is a keep-alive
//   payload: one frame, opaque to the link
//
// The largest packet, 2048 bytes, exactly fills a link's receive buffer.
inline constexpr std::size_t kEnvelopeSize = 6;
inline constexpr std::size_t kEnvelopeLengthOffset = 4;
inline constexpr std::size_t kMaxPayload = 2042;
inline constexpr std::size_t kMaxPacket = 2048;
inline constexpr std::uint8_t kSyncHead[4] = {0x55, 0xAA, 0x55, 0xAA};

static_assert(kEnvelopeLengthOffset == sizeof(kSyncHead));
static_assert(kEnvelopeSize == kEnvelopeLengthOffset + sizeof(std::uint16_t));
static_assert(kMaxPacket == kEnvelopeSize + kMaxPayload);

enum class EnvelopeStatus {
    Complete,    // a whole packet is held: payloadLength and consumed are set
    Incomplete,  // a valid start, more bytes needed
    Bad,         // wrong sync head or a length above kMaxPayload: the stream cannot be resynchronised
};

struct EnvelopeParse {
    EnvelopeStatus status = EnvelopeStatus::Incomplete;
    std::size_t payloadLength = 0;  // L
    std::size_t consumed = 0;       // kEnvelopeSize + L for a complete packet
};

// Looks at the front of the held bytes. The header is judged as soon as its 6 bytes are held, so
// a bad length never makes the link wait for bytes that could not fit its buffer.
EnvelopeParse ParseEnvelope(std::span<const std::uint8_t> held);

// Writes the envelope and the payload into out; the bytes written, or 0 when the payload is longer
// than kMaxPayload or out is too small.
std::size_t EncodeEnvelope(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);
