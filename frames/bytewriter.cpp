/*
 * Every write passes through Take, which checks the bounds and advances the position. U16 and U32
 * split values into bytes in the requested order, and Bytes, Text and Fill copy or repeat bytes; a
 * failed write changes no byte.
 */
#include "frames/bytewriter.h"

#include <cstring>

std::uint8_t* ByteWriter::Take(std::size_t count) {
    // Written as a subtraction so it cannot overflow; once ok_ is false, even a write that would
    // fit is refused.
    if (!ok_ || count > data_.size() - position_) {
        ok_ = false;
        return nullptr;
    }
    std::uint8_t* p = data_.data() + position_;
    position_ += count;
    return p;
}

void ByteWriter::U8(std::uint8_t value) {
    if (std::uint8_t* p = Take(1)) p[0] = value;
}

void ByteWriter::U16(std::uint16_t value, ByteOrder order) {
    std::uint8_t* p = Take(2);
    if (p == nullptr) return;
    const std::uint8_t hi = static_cast<std::uint8_t>(value >> 8), lo = static_cast<std::uint8_t>(value);
    // For 0x1234, big-endian order writes 0x12 0x34 and little-endian order writes 0x34 0x12.
    p[0] = IsBigEndian(order) ? hi : lo;
    p[1] = IsBigEndian(order) ? lo : hi;
}

void ByteWriter::U32(std::uint32_t value, ByteOrder order) {
    std::uint8_t* p = Take(4);
    if (p == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        // The shifts are 24, 16, 8, 0 in big-endian order and 0, 8, 16, 24 otherwise, so
        // 0x11223344 goes out as 11 22 33 44 or 44 33 22 11.
        const int shift = IsBigEndian(order) ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

void ByteWriter::Bytes(std::span<const std::uint8_t> bytes) {
    // An empty span may carry a null pointer, which memcpy must never see.
    if (bytes.empty()) return;
    if (std::uint8_t* p = Take(bytes.size())) std::memcpy(p, bytes.data(), bytes.size());
}

void ByteWriter::Text(const char* text, std::size_t width) {
    // Returning before Take keeps a null text pointer away from memcpy when the width is 0.
    if (width == 0) return;
    if (std::uint8_t* p = Take(width)) std::memcpy(p, text, width);
}

void ByteWriter::Fill(std::uint8_t value, std::size_t count) {
    if (std::uint8_t* p = Take(count)) std::memset(p, value, count);
}

// An offset equal to the size is accepted; moving back lets later writes overwrite bytes already
// written.
void ByteWriter::Seek(std::size_t offset) {
    if (!ok_ || offset > data_.size()) {
        ok_ = false;
        return;
    }
    position_ = offset;
}
