#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One packet of the download protocol: a 10-byte header and tagged attributes back to back.
//
//   offset 0  u16 LE  command
//   offset 2  u32 BE  serial number
//   offset 6  u32 BE  total length, header included
//   offset 10 ...     attributes:
//                       offset 0 u16 LE tag
//                       offset 2 u32 BE length, these 6 bytes included
//                       offset 6 ...    value (length - 6 bytes)
//
// Numeric attributes are big-endian: 32-bit (length 10), 16-bit (length 8), 8-bit (length 7).
class CPacket {
public:
    // The result of reading a received buffer.
    enum class Parse { Ok, Incomplete, Bad };

    struct Attribute {
        std::uint16_t tag = 0;
        std::span<const std::uint8_t> value;
    };

    // A new packet holding only its header.
    CPacket(std::uint16_t command, std::uint32_t serial);
    CPacket() : CPacket(0, 0) {}

    // Reads a received buffer. The total length must be the buffer's length (shorter buffers are
    // Incomplete, longer ones or a length below the header Bad). On Ok the packet holds a copy of
    // the bytes. An attribute whose length is below 6 or past the packet's end stops every walk
    // over the attributes there: it and everything after it are not found.
    Parse Read(std::span<const std::uint8_t> bytes);

    void AddRaw(std::uint16_t tag, std::span<const std::uint8_t> value);
    void AddRaw(std::uint16_t tag, const std::string& value);
    void AddU32(std::uint16_t tag, std::uint32_t value);
    void AddU16(std::uint16_t tag, std::uint16_t value);
    void AddU8(std::uint16_t tag, std::uint8_t value);

    std::uint16_t Command() const;
    std::uint32_t Serial() const;
    std::uint32_t TotalLength() const { return static_cast<std::uint32_t>(bytes_.size()); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    // The first attribute with the tag (raw), or the first with the tag and the numeric width.
    std::optional<std::span<const std::uint8_t>> FindRaw(std::uint16_t tag) const;
    std::optional<std::uint32_t> FindU32(std::uint16_t tag) const;
    std::optional<std::uint16_t> FindU16(std::uint16_t tag) const;
    std::optional<std::uint8_t> FindU8(std::uint16_t tag) const;
    std::vector<Attribute> Attributes() const;

    // The process-wide serial counter: incremented before each use, so the first is 1.
    static std::uint32_t NextSerial();
    // For tests that check a serial byte for byte.
    static void ResetSerialForTest(std::uint32_t last);

private:
    void Append(std::uint16_t tag, std::span<const std::uint8_t> value);
    std::optional<std::span<const std::uint8_t>> FindSized(std::uint16_t tag, std::size_t width) const;

    std::vector<std::uint8_t> bytes_;
};

// Reads the 10-byte header of a frame: command and total length. False when fewer than 10 bytes.
bool PeekHeader(std::span<const std::uint8_t> bytes, std::uint16_t* command, std::uint32_t* total);
