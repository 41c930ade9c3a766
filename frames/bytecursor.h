#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

// Byte order of the multi-byte fields in a buffer. Frames travel in network order; the
// program converts a received frame to host order in place before it reads it, and builds the
// frames it sends in host order before it converts them back.
enum class ByteOrder : std::uint8_t {
    Network,  // big-endian
    Host,     // the order of this processor
    Little,   // little-endian whatever the processor
};

// True when values in this order are stored most significant byte first.
constexpr bool IsBigEndian(ByteOrder order) {
    return order == ByteOrder::Network ||
           (order == ByteOrder::Host && std::endian::native == std::endian::big);
}
