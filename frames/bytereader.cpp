/*
 * Every read passes through Take, which checks the bounds and advances the position. U16 and U32
 * assemble bytes in the requested order, Bytes and Text copy or zero-fill their output, and Skip
 * and Seek only move the position.
 */
#include "frames/bytereader.h"

#include <cstring>

const std::uint8_t* ByteReader::Take(std::size_t count) {
    // Written as a subtraction so it cannot overflow; position_ never exceeds the size, so the
    // difference never wraps. Once ok_ is false, every later read fails even when bytes remain.
    if (!ok_ || count > data_.size() - position_) {
        ok_ = false;
        return nullptr;
    }
    const std::uint8_t* p = data_.data() + position_;
    position_ += count;
    return p;
}

std::uint8_t ByteReader::U8() {
    const std::uint8_t* p = Take(1);
    return p != nullptr ? p[0] : 0;
}

std::uint16_t ByteReader::U16(ByteOrder order) {
    const std::uint8_t* p = Take(2);
    if (p == nullptr) return 0;
    // Bytes 0x12 0x34 give 0x1234 in big-endian order and 0x3412 otherwise.
    return IsBigEndian(order) ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                              : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t ByteReader::U32(ByteOrder order) {
    const std::uint8_t* p = Take(4);
    if (p == nullptr) return 0;
    if (IsBigEndian(order)) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    }
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

void ByteReader::Bytes(std::span<std::uint8_t> out) {
    const std::uint8_t* p = Take(out.size());
    if (p == nullptr) {
        // A failed read zeroes the output, so the caller never sees stale bytes.
        std::memset(out.data(), 0, out.size());
        return;
    }
    std::memcpy(out.data(), p, out.size());
}

void ByteReader::Text(char* out, std::size_t width) {
    const std::uint8_t* p = Take(width);
    if (p == nullptr) {
        std::memset(out, 0, width);
        return;
    }
    std::memcpy(out, p, width);
}

void ByteReader::Skip(std::size_t count) {
    Take(count);
}

// An offset equal to the size is accepted and leaves nothing to read; a failed seek keeps the old
// position.
void ByteReader::Seek(std::size_t offset) {
    if (!ok_ || offset > data_.size()) {
        ok_ = false;
        return;
    }
    position_ = offset;
}
