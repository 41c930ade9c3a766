/*
 * Writes fields in order into a fixed buffer, emitting each value low byte first whatever the
 * host's byte order. Every put claims its bytes through Reserve, which advances the position. Once
 * one field does not fit, ok_ stays false and no later put writes anything.
 */
#include "tariff/recordwriter.h"

#include <cstring>

RecordWriter::RecordWriter(unsigned char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

unsigned char* RecordWriter::Reserve(std::size_t width) {
    if (!ok_ || width > size_ - pos_) {
        ok_ = false;
        return nullptr;
    }
    unsigned char* at = buffer_ + pos_;
    pos_ += width;
    return at;
}

void RecordWriter::PutU8(std::uint8_t value) {
    if (unsigned char* at = Reserve(1)) at[0] = value;
}

void RecordWriter::PutU16(std::uint16_t value) {
    if (unsigned char* at = Reserve(2)) {
        at[0] = static_cast<unsigned char>(value);
        at[1] = static_cast<unsigned char>(value >> 8);
    }
}

void RecordWriter::PutI16(std::int16_t value) {
    // The two's complement bits are kept: -1 is written as FF FF.
    PutU16(static_cast<std::uint16_t>(value));
}

void RecordWriter::PutI32(std::int32_t value) {
    if (unsigned char* at = Reserve(4)) {
        auto v = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

void RecordWriter::PutDouble(double value) {
    static_assert(sizeof(double) == 8, "records hold IEEE 754 binary64");
    if (unsigned char* at = Reserve(8)) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

void RecordWriter::PutText(std::string_view text, std::size_t width) {
    if (width == 0) return;
    if (unsigned char* at = Reserve(width)) {
        // For a width of 25 and a 30-byte text, 24 bytes are copied and every byte from 24 onwards
        // is zeroed.
        std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
        std::memcpy(at, text.data(), n);
        std::memset(at + n, 0, width - n);
    }
}
