/*
 * Reads fields in order from a fixed record, building each value from its bytes low byte first, so
 * the host's byte order does not matter. Every getter claims its bytes through Take, which
 * advances the position. After one failed read ok_ stays false and every later read yields zero,
 * so a caller can read all fields and check Ok or Complete once.
 */
#include "tariff/recordreader.h"

#include <cstring>

RecordReader::RecordReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

const unsigned char* RecordReader::Take(std::size_t width) {
    // Comparing width against the room left keeps the sum from overflowing; a failed take leaves
    // the position where it was.
    if (!ok_ || width > size_ - pos_) {
        ok_ = false;
        return nullptr;
    }
    const unsigned char* at = data_ + pos_;
    pos_ += width;
    return at;
}

std::uint8_t RecordReader::GetU8() {
    const unsigned char* at = Take(1);
    return at != nullptr ? at[0] : 0;
}

std::uint16_t RecordReader::GetU16() {
    const unsigned char* at = Take(2);
    if (at == nullptr) return 0;
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::int16_t RecordReader::GetI16() {
    return static_cast<std::int16_t>(GetU16());
}

std::int32_t RecordReader::GetI32() {
    const unsigned char* at = Take(4);
    if (at == nullptr) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

double RecordReader::GetDouble() {
    const unsigned char* at = Take(8);
    if (at == nullptr) return 0.0;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

void RecordReader::GetText(char* out, std::size_t width) {
    if (width == 0) return;
    const unsigned char* at = Take(width);
    if (at == nullptr) {
        std::memset(out, 0, width);
        return;
    }
    std::memcpy(out, at, width);
    out[width - 1] = '\0';
}
