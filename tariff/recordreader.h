#pragma once

#include <cstddef>
#include <cstdint>

// Reads one fixed-size little-endian record from a buffer. A read past the end yields zero and
// marks the reader failed instead of touching memory beyond the record.
class RecordReader {
public:
    RecordReader(const unsigned char* data, std::size_t size);

    std::uint8_t GetU8();
    std::int16_t GetI16();
    std::uint16_t GetU16();
    std::int32_t GetI32();
    double GetDouble();
    // Copies a text field of width bytes into out (width bytes); the last byte is forced to NUL
    // so a damaged field still reads as a string within its width.
    void GetText(char* out, std::size_t width);

    std::size_t Position() const { return pos_; }
    bool Ok() const { return ok_; }
    // True when every get stayed inside and the whole record was consumed.
    bool Complete() const { return ok_ && pos_ == size_; }

private:
    const unsigned char* Take(std::size_t width);

    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};
