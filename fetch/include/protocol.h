#pragma once

#include <cstddef>
#include <cstdint>

// Commands, attribute tags and limits of the download protocol.
namespace proto {

// Commands (16-bit, little-endian on the wire).
inline constexpr std::uint16_t kCmdKeepAlive = 0;
inline constexpr std::uint16_t kCmdLogRecord = 205;
inline constexpr std::uint16_t kCmdFileRequest = 222;
inline constexpr std::uint16_t kCmdFileAnswer = 223;
inline constexpr std::uint16_t kCmdVersionQuery = 258;
inline constexpr std::uint16_t kCmdVersionAnswer = 259;

// Attribute tags (16-bit, little-endian on the wire).
inline constexpr std::uint16_t kTagResult = 0;  // 32-bit; 1 in an answer means failure
inline constexpr std::uint16_t kTagLogRecord = 204;
inline constexpr std::uint16_t kTagFileRecord = 210;
inline constexpr std::uint16_t kTagFileContent = 211;
inline constexpr std::uint16_t kTagCompressed = 221;
inline constexpr std::uint16_t kTagVersionRecord = 230;

inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::size_t kAttributeHeaderSize = 6;

// A frame on the link longer than this breaks the link, except a file answer.
inline constexpr std::uint32_t kMaxFrame = 524278;
// A file answer may be long, but not without bound: nothing the server sends may make this
// process allocate more than this, compressed or after decompression.
inline constexpr std::uint32_t kMaxFileAnswer = 256u * 1024 * 1024;

// Packets of this size or more go compressed over the link.
inline constexpr std::size_t kCompressFrom = 120;

// The largest datagram read from the server.
inline constexpr std::size_t kMaxDatagram = 4096;

}  // namespace proto
