#pragma once

#include "frames/bytecursor.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Reads fields one after another from a byte buffer it does not own. A read that would pass
// the end of the buffer fails: it yields zero bytes, leaves the position where it was and
// marks the reader as failed for good, so a decoder reads a whole layout and checks Ok() once.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint8_t U8();
    std::uint16_t U16(ByteOrder order);
    std::uint32_t U32(ByteOrder order);
    // Copies out.size() bytes.
    void Bytes(std::span<std::uint8_t> out);
    // Copies a fixed-width text field as it stands, terminator or not.
    void Text(char* out, std::size_t width);
    void Skip(std::size_t count);
    // Moves to an absolute offset; an offset past the end fails.
    void Seek(std::size_t offset);

    bool Ok() const { return ok_; }
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return data_.size() - position_; }

private:
    // Takes count bytes at the position, or fails.
    const std::uint8_t* Take(std::size_t count);

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    bool ok_ = true;
};
