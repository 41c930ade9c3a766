#pragma once

#include "frames/bytecursor.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Writes fields one after another into a byte buffer it does not own. A write that would pass
// the end of the buffer writes nothing and marks the writer as failed for good.
class ByteWriter {
public:
    explicit ByteWriter(std::span<std::uint8_t> data) : data_(data) {}

    void U8(std::uint8_t value);
    void U16(std::uint16_t value, ByteOrder order);
    void U32(std::uint32_t value, ByteOrder order);
    void Bytes(std::span<const std::uint8_t> bytes);
    // Writes a fixed-width text field exactly as stored.
    void Text(const char* text, std::size_t width);
    // Writes count copies of a byte.
    void Fill(std::uint8_t value, std::size_t count);
    void Seek(std::size_t offset);

    bool Ok() const { return ok_; }
    std::size_t Position() const { return position_; }

private:
    std::uint8_t* Take(std::size_t count);

    std::span<std::uint8_t> data_;
    std::size_t position_ = 0;
    bool ok_ = true;
};
