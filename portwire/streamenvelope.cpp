/*
 * Reads and writes the 6-byte envelope through the byte reader and writer. ParseEnvelope only
 * judges the bytes it is given and takes nothing, while EncodeEnvelope gives 0 for any packet it
 * cannot write whole.
 */
#include "portwire/streamenvelope.h"

#include "frames/bytereader.h"
#include "frames/bytewriter.h"

#include <algorithm>

EnvelopeParse ParseEnvelope(std::span<const std::uint8_t> held) {
    EnvelopeParse result;
    // Fewer than 6 bytes stays Incomplete, with payloadLength and consumed at 0.
    if (held.size() < kEnvelopeSize) return result;
    ByteReader reader(held);
    std::uint8_t sync[sizeof(kSyncHead)] = {};
    reader.Bytes(sync);
    const std::uint16_t length = reader.U16(ByteOrder::Network);
    if (!std::equal(std::begin(sync), std::end(sync), std::begin(kSyncHead)) || length > kMaxPayload) {
        result.status = EnvelopeStatus::Bad;
        return result;
    }
    result.payloadLength = length;
    // A good header with a short payload is Incomplete, but payloadLength is already set.
    if (reader.Remaining() < length) return result;
    result.status = EnvelopeStatus::Complete;
    result.consumed = kEnvelopeSize + length;
    return result;
}

std::size_t EncodeEnvelope(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
    if (payload.size() > kMaxPayload) return 0;
    ByteWriter writer(out);
    writer.Bytes(kSyncHead);
    writer.U16(static_cast<std::uint16_t>(payload.size()), ByteOrder::Network);
    if (!payload.empty()) writer.Bytes(payload);  // an empty span may carry no pointer at all
    // A writer that ran out of room gives 0, never part of a packet.
    return writer.Ok() ? writer.Position() : 0;
}
