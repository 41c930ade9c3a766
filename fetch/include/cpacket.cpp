/*
 * Builds and reads protocol packets held as one byte vector. Building writes the header and then
 * appends attributes, rewriting the total length after each. Reading copies a received buffer only
 * when its header's length matches it exactly. Every lookup walks the attributes from the start of
 * the stored bytes, so the spans returned point into the packet and stay valid only while it is
 * unchanged. Serials come from one atomic counter shared by the whole process.
 */
#include "fetch/include/cpacket.h"

#include "fetch/include/protocol.h"
#include "frames/bytereader.h"
#include "frames/bytewriter.h"

#include <atomic>

// These tie the constants to offsets hard-coded below, such as the total length at offset 6 in
// Append.
static_assert(proto::kHeaderSize == 2 + 4 + 4, "command, serial, total length");
static_assert(proto::kAttributeHeaderSize == 2 + 4, "tag, length");

namespace {

// Atomic, so concurrent NextSerial callers each get a distinct value.
std::atomic<std::uint32_t> g_serial{0};

// Walks the attributes of a whole packet; false when one does not fit.
template <typename Visit>
bool WalkAttributes(std::span<const std::uint8_t> packet, Visit visit) {
    ByteReader reader(packet);
    reader.Seek(proto::kHeaderSize);
    while (reader.Ok() && reader.Remaining() > 0) {
        const std::size_t start = reader.Position();
        const std::uint16_t tag = reader.U16(ByteOrder::Little);
        const std::uint32_t length = reader.U32(ByteOrder::Network);
        // The length counts its own 6 header bytes, so a value below 6 is malformed, as is one
        // running past the packet's end. Either case returns false without visiting that attribute
        // or any after it. Length 6 is an empty value.
        if (!reader.Ok() || length < proto::kAttributeHeaderSize || length > packet.size() - start)
            return false;
        const std::span<const std::uint8_t> value =
            packet.subspan(start + proto::kAttributeHeaderSize, length - proto::kAttributeHeaderSize);
        reader.Skip(length - proto::kAttributeHeaderSize);
        // A visitor returning false has found what it wanted, so stopping early counts as success.
        if (!visit(tag, value)) return true;
    }
    return reader.Ok();
}

}  // namespace

// The total starts at 10, the header alone; Append keeps it current.
CPacket::CPacket(std::uint16_t command, std::uint32_t serial) : bytes_(proto::kHeaderSize) {
    ByteWriter writer(bytes_);
    writer.U16(command, ByteOrder::Little);
    writer.U32(serial, ByteOrder::Network);
    writer.U32(proto::kHeaderSize, ByteOrder::Network);
}

// Skips the 4 serial bytes between command and length. When fewer than 10 bytes are given the
// result is false, and callers must check it before using the outputs.
bool PeekHeader(std::span<const std::uint8_t> bytes, std::uint16_t* command, std::uint32_t* total) {
    ByteReader reader(bytes);
    *command = reader.U16(ByteOrder::Little);
    reader.Skip(4);
    *total = reader.U32(ByteOrder::Network);
    return reader.Ok();
}

CPacket::Parse CPacket::Read(std::span<const std::uint8_t> bytes) {
    std::uint16_t command = 0;
    std::uint32_t total = 0;
    // Fewer than 10 bytes: more may still arrive.
    if (!PeekHeader(bytes, &command, &total)) return Parse::Incomplete;
    // A buffer longer than its stated length is refused, not trimmed. With total 20, a 24-byte
    // buffer is Bad and a 16-byte one is Incomplete.
    if (total < proto::kHeaderSize || total < bytes.size()) return Parse::Bad;
    if (total > bytes.size()) return Parse::Incomplete;
    // Only here does Read change the packet; on Incomplete or Bad it keeps its earlier bytes.
    bytes_.assign(bytes.begin(), bytes.end());
    return Parse::Ok;
}

void CPacket::Append(std::uint16_t tag, std::span<const std::uint8_t> value) {
    // Grows by 6 + value size and writes tag (LE) and length (BE, header included). AddU32 on a
    // new packet gives 10 + 10 = 20 bytes.
    const std::size_t at = bytes_.size();
    const std::size_t length = proto::kAttributeHeaderSize + value.size();
    bytes_.resize(at + length);
    ByteWriter attribute(std::span<std::uint8_t>(bytes_).subspan(at));
    attribute.U16(tag, ByteOrder::Little);
    attribute.U32(static_cast<std::uint32_t>(length), ByteOrder::Network);
    attribute.Bytes(value);
    // Rewriting the total after every append keeps Bytes() a complete packet at all times.
    ByteWriter header(bytes_);
    header.Seek(6);
    header.U32(static_cast<std::uint32_t>(bytes_.size()), ByteOrder::Network);
}

void CPacket::AddRaw(std::uint16_t tag, std::span<const std::uint8_t> value) {
    Append(tag, value);
}

void CPacket::AddRaw(std::uint16_t tag, const std::string& value) {
    Append(tag, std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

void CPacket::AddU32(std::uint16_t tag, std::uint32_t value) {
    std::uint8_t b[4];
    // Numeric values are big-endian even though tags are little-endian.
    ByteWriter(b).U32(value, ByteOrder::Network);
    Append(tag, b);
}

void CPacket::AddU16(std::uint16_t tag, std::uint16_t value) {
    std::uint8_t b[2];
    ByteWriter(b).U16(value, ByteOrder::Network);
    Append(tag, b);
}

void CPacket::AddU8(std::uint16_t tag, std::uint8_t value) {
    Append(tag, std::span(&value, 1));
}

// bytes_ always holds at least the 10-byte header, from the constructor or an Ok Read, so these
// header reads stay in range.
std::uint16_t CPacket::Command() const {
    ByteReader reader(bytes_);
    return reader.U16(ByteOrder::Little);
}

std::uint32_t CPacket::Serial() const {
    ByteReader reader(bytes_);
    reader.Skip(2);
    return reader.U32(ByteOrder::Network);
}

// Returns the first match only; a malformed attribute before it hides it.
std::optional<std::span<const std::uint8_t>> CPacket::FindRaw(std::uint16_t tag) const {
    std::optional<std::span<const std::uint8_t>> found;
    WalkAttributes(bytes_, [&](std::uint16_t t, std::span<const std::uint8_t> value) {
        if (t != tag) return true;
        found = value;
        return false;
    });
    return found;
}

std::optional<std::span<const std::uint8_t>> CPacket::FindSized(std::uint16_t tag, std::size_t width) const {
    std::optional<std::span<const std::uint8_t>> found;
    WalkAttributes(bytes_, [&](std::uint16_t t, std::span<const std::uint8_t> value) {
        // An attribute with the tag but another width is passed over, so a later one of the right
        // width can still be found.
        if (t != tag || value.size() != width) return true;
        found = value;
        return false;
    });
    return found;
}

std::optional<std::uint32_t> CPacket::FindU32(std::uint16_t tag) const {
    auto value = FindSized(tag, 4);
    if (!value) return std::nullopt;
    return ByteReader(*value).U32(ByteOrder::Network);
}

std::optional<std::uint16_t> CPacket::FindU16(std::uint16_t tag) const {
    auto value = FindSized(tag, 2);
    if (!value) return std::nullopt;
    return ByteReader(*value).U16(ByteOrder::Network);
}

std::optional<std::uint8_t> CPacket::FindU8(std::uint16_t tag) const {
    auto value = FindSized(tag, 1);
    if (!value) return std::nullopt;
    return (*value)[0];
}

// Stops at the first malformed attribute but still returns those read before it.
std::vector<CPacket::Attribute> CPacket::Attributes() const {
    std::vector<Attribute> all;
    WalkAttributes(bytes_, [&](std::uint16_t tag, std::span<const std::uint8_t> value) {
        all.push_back({tag, value});
        return true;
    });
    return all;
}

std::uint32_t CPacket::NextSerial() {
    return ++g_serial;
}

// The next NextSerial then returns last + 1.
void CPacket::ResetSerialForTest(std::uint32_t last) {
    g_serial = last;
}
