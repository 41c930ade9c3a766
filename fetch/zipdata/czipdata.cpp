/*
 * Wraps bzip2's one-shot compressor and a streaming decompressor that grows its output in
 * 4096-byte pieces and stops one byte past the cap. The packet functions compress a whole encoded
 * packet into one attribute of a new packet with the same command and serial. They reverse this by
 * decompressing that attribute and reading the result as exactly one packet.
 */
#include "fetch/zipdata/czipdata.h"

#include "fetch/include/cpacket.h"
#include "fetch/include/protocol.h"

#include <bzlib.h>
#include <climits>

std::optional<std::vector<std::uint8_t>> CZipdata::Compress(std::span<const std::uint8_t> data) {
    // Keeps the capacity sum within unsigned int, the width bzip2's buffer lengths use.
    if (data.size() > UINT_MAX / 2) return std::nullopt;
    // bzip2's documented worst case: 1% larger plus 600 bytes.
    unsigned int capacity = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    std::vector<std::uint8_t> out(capacity);
    // Block size 9, verbosity 0 and work factor 0 (the library default); on return, capacity holds
    // the compressed length.
    int r = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &capacity,
                                     const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                     static_cast<unsigned int>(data.size()), 9, 0, 0);
    if (r != BZ_OK) return std::nullopt;
    out.resize(capacity);
    return out;
}

std::optional<std::vector<std::uint8_t>> CZipdata::Decompress(std::span<const std::uint8_t> data,
                                                              std::size_t maximum) {
    if (data.size() > UINT_MAX) return std::nullopt;
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return std::nullopt;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
    stream.avail_in = static_cast<unsigned int>(data.size());
    std::vector<std::uint8_t> out;
    constexpr std::size_t kPiece = 4096;
    int r = BZ_OK;
    while (r == BZ_OK) {
        const std::size_t used = out.size();
        // Room stops at maximum + 1 bytes so an over-long stream is caught. With a maximum of
        // 10000 the pieces are 4096, 4096 and 1809, and a 10001st byte fails.
        const std::size_t room = std::min(kPiece, maximum + 1 - used);
        out.resize(used + room);
        stream.next_out = reinterpret_cast<char*>(out.data() + used);
        stream.avail_out = static_cast<unsigned int>(room);
        r = BZ2_bzDecompress(&stream);
        out.resize(used + room - stream.avail_out);
        if (out.size() > maximum) r = BZ_MEM_ERROR;
        // No progress and no end: the input ran out in the middle of the stream.
        else if (r == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            r = BZ_UNEXPECTED_EOF;
    }
    // Success needs the end of the stream with no input left over, so trailing bytes fail.
    const bool whole = r == BZ_STREAM_END && stream.avail_in == 0;
    BZ2_bzDecompressEnd(&stream);
    if (!whole) return std::nullopt;
    return out;
}

std::optional<CPacket> CZipdata::CompressPacket(const CPacket& packet) {
    auto compressed = Compress(packet.Bytes());
    if (!compressed) return std::nullopt;
    CPacket wrapped(packet.Command(), packet.Serial());
    wrapped.AddRaw(proto::kTagCompressed, *compressed);
    return wrapped;
}

std::optional<CPacket> CZipdata::DecompressPacket(const CPacket& packet, std::size_t maximum) {
    auto compressed = packet.FindRaw(proto::kTagCompressed);
    if (!compressed) return std::nullopt;
    auto plain = Decompress(*compressed, maximum);
    if (!plain) return std::nullopt;
    CPacket inner;
    // Read gives Ok only for one whole packet, so missing or leftover bytes fail.
    if (inner.Read(*plain) != CPacket::Parse::Ok) return std::nullopt;
    return inner;
}
