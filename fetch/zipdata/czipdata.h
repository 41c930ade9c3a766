#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CPacket;

// bzip2 in memory, block size 9: the compressed form of the download protocol. Nothing goes
// through temporary files, and decompression stops at a cap so that a small hostile stream cannot
// make the process allocate without bound.
class CZipdata {
public:
    static std::optional<std::vector<std::uint8_t>> Compress(std::span<const std::uint8_t> data);
    // Fails on a damaged stream, trailing bytes after it, or output beyond maximum bytes.
    static std::optional<std::vector<std::uint8_t>> Decompress(std::span<const std::uint8_t> data,
                                                               std::size_t maximum);

    // The compressed form of a packet: same command and serial, one attribute 221 holding the
    // compressed complete packet. nullopt when compression fails (the caller sends it plain).
    static std::optional<CPacket> CompressPacket(const CPacket& packet);
    // The packet a compressed form carries; nullopt when the attribute is missing, the stream is
    // damaged or longer than maximum, or the result is not one whole packet.
    static std::optional<CPacket> DecompressPacket(const CPacket& packet, std::size_t maximum);
};
