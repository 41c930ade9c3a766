#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Writes one fixed-size little-endian record into a caller's buffer. Every put checks that the
// field fits; a field that would run past the end is not written and marks the writer failed,
// so a layout mistake shows up as a failed record instead of a scribble beyond the buffer.
class RecordWriter {
public:
    RecordWriter(unsigned char* buffer, std::size_t size);

    void PutU8(std::uint8_t value);
    void PutI16(std::int16_t value);
    void PutU16(std::uint16_t value);
    void PutI32(std::int32_t value);
    void PutDouble(double value);
    // A text field of width bytes: at most width - 1 bytes of text (cut where the caller says),
    // the rest zero, so the field always ends in at least one NUL.
    void PutText(std::string_view text, std::size_t width);

    std::size_t Position() const { return pos_; }
    // True when every put fitted and the whole buffer was written.
    bool Complete() const { return ok_ && pos_ == size_; }
    bool Ok() const { return ok_; }

private:
    unsigned char* Reserve(std::size_t width);

    unsigned char* buffer_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};
