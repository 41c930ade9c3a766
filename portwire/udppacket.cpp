/*
 * Builds and parses the two kinds of UDP packet of the box link. Every Encode* function packs its
 * data, then Encode puts the header with host or box magic in front. DecodeHostPacket and
 * DecodeBoxPacket check the magic and the length through Decode and return a packet whose data
 * span points into the received datagram. The per-kind Decode* functions then read that span, so
 * the datagram buffer must outlive any packet decoded from it.
 */
#include "portwire/udppacket.h"

#include "frames/bytereader.h"
#include "frames/bytewriter.h"

#include <algorithm>
#include <cstring>

namespace {

// The output is sized for header plus data up front; the 16-bit length cast holds because
// TextWithNul caps text at 1024 bytes, so the largest data here (an announcement: marker, 1024
// bytes, NUL, version) is 1027 bytes.
std::vector<std::uint8_t> Encode(const char* magic, std::uint8_t code, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(kUdpHeaderSize + data.size());
    ByteWriter writer(out);
    writer.Text(magic, kUdpMagicSize);
    writer.U8(code);
    writer.U16(static_cast<std::uint16_t>(data.size()), ByteOrder::Network);
    if (!data.empty()) writer.Bytes(data);  // an empty span may carry no pointer at all
    return out;
}

// Text and its NUL; UDP data lengths are 16-bit, so an absurd name is cut rather than wrapped.
std::vector<std::uint8_t> TextWithNul(std::uint8_t lead, bool withLead, std::string_view text) {
    // A 2000-character name becomes 1024 bytes plus the NUL, 1025 bytes of data.
    text = text.substr(0, std::min<std::size_t>(text.size(), 1024));
    // Zero-filled, so the last byte stays the NUL after the copy; the lead, when asked for, takes
    // one extra byte in front.
    std::vector<std::uint8_t> data(text.size() + (withLead ? 2 : 1), 0);
    std::size_t at = 0;
    if (withLead) data[at++] = lead;
    for (const char c : text) data[at++] = static_cast<std::uint8_t>(c);
    return data;
}

// The result starts as Short, so a datagram under four bytes returns Short before the magic is
// compared.
UdpDecode Decode(const char* magic, std::span<const std::uint8_t> datagram) {
    UdpDecode result;
    if (datagram.size() < kUdpMagicSize) return result;
    if (std::memcmp(datagram.data(), magic, kUdpMagicSize) != 0) {
        result.status = UdpStatus::WrongMagic;
        return result;
    }
    ByteReader reader(datagram);
    reader.Skip(kUdpMagicSize);
    result.packet.code = reader.U8();
    const std::uint16_t length = reader.U16(ByteOrder::Network);
    // A length that claims more than arrived is not trusted.
    if (!reader.Ok() || reader.Remaining() < length) return result;
    result.packet.data = datagram.subspan(reader.Position(), length);
    result.status = UdpStatus::Ok;
    return result;
}

// Stops at the first zero byte, or takes the whole span when it holds none.
std::string TextUpToNul(std::span<const std::uint8_t> data) {
    auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), end);
}

}  // namespace

std::vector<std::uint8_t> EncodeFindAll() {
    return Encode(kHostMagic, kCmdFind, {});
}

std::vector<std::uint8_t> EncodeFindName(std::string_view name) {
    return Encode(kHostMagic, kCmdFind, TextWithNul(0, false, name));
}

// The address bytes are copied as they lie in memory, so the caller must pass them already in
// network order.
std::vector<std::uint8_t> EncodeInvite(std::uint32_t hostIpNetworkOrder, std::uint16_t tcpPort) {
    std::uint8_t data[kInviteDataSize] = {};
    ByteWriter writer(data);
    writer.Bytes(
        {reinterpret_cast<const std::uint8_t*>(&hostIpNetworkOrder), 4});  // already in network order
    writer.U16(tcpPort, ByteOrder::Network);
    writer.U8(kInviteTrailer);
    return Encode(kHostMagic, kCmdInvite, data);
}

std::vector<std::uint8_t> EncodeCut() {
    return Encode(kHostMagic, kCmdCut, {});
}

std::vector<std::uint8_t> EncodeTraceSwitch(bool on) {
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(on ? 1 : 0), 0};
    return Encode(kHostMagic, kCmdTrace, data);
}

UdpDecode DecodeHostPacket(std::span<const std::uint8_t> datagram) {
    return Decode(kHostMagic, datagram);
}

// Reads the first six bytes (address and port); fewer gives none, and anything after the port is
// not examined.
std::optional<InviteData> DecodeInvite(std::span<const std::uint8_t> data) {
    ByteReader reader(data);
    std::uint8_t ip[4] = {};
    InviteData invite;
    reader.Bytes(ip);
    invite.tcpPort = reader.U16(ByteOrder::Network);
    if (!reader.Ok()) return std::nullopt;
    std::memcpy(&invite.hostIpNetworkOrder, ip, 4);
    return invite;
}

std::string DecodeFindName(std::span<const std::uint8_t> data) {
    return TextUpToNul(data);
}

std::optional<bool> DecodeTraceSwitch(std::span<const std::uint8_t> data) {
    // Any nonzero first byte means on; the second byte is not read.
    if (data.empty()) return std::nullopt;
    return data[0] != 0;
}

std::vector<std::uint8_t> EncodeAnnouncement(std::string_view name, std::optional<std::uint8_t> version) {
    std::vector<std::uint8_t> data = TextWithNul(kAnnounceMarker, true, name);
    if (version) data.push_back(*version);
    return Encode(kBoxMagic, kIdAnnounce, data);
}

std::vector<std::uint8_t> EncodeBoxName(BoxPacketId id, std::string_view name) {
    return Encode(kBoxMagic, id, TextWithNul(0, false, name));
}

std::vector<std::uint8_t> EncodeBoxTrace(std::string_view text) {
    return Encode(kBoxMagic, kIdBoxTrace, TextWithNul(0, false, text));
}

UdpDecode DecodeBoxPacket(std::span<const std::uint8_t> datagram) {
    return Decode(kBoxMagic, datagram);
}

std::optional<Announcement> DecodeAnnouncement(std::span<const std::uint8_t> data) {
    // Data of two bytes or less, or with another first byte, is no announcement, even if it starts
    // with the marker.
    if (data.size() <= 2 || data[0] != kAnnounceMarker) return std::nullopt;
    Announcement result;
    result.name = TextUpToNul(data.subspan(1));
    // For name "AB" the data is 2, 'A', 'B', 0, v: size 5 is more than 2 + 2, so version is
    // data[4].
    const std::size_t nameLength = result.name.size();
    // data: marker, name, NUL, version
    if (nameLength <= kVersionNameLimit && data.size() > nameLength + 2)
        result.version = data[nameLength + 2];
    // A version of 20 is above 19 and sets middleFrame; a missing version stays 0 and never does.
    result.middleFrame = result.version > kMiddleFrameVersionFloor;
    return result;
}

std::string DecodeBoxName(std::span<const std::uint8_t> data) {
    return TextUpToNul(data);
}

std::string DecodeBoxTrace(std::span<const std::uint8_t> data) {
    // The last byte is dropped even if it is not a NUL, and the text still ends at any earlier
    // zero byte.
    if (data.empty()) return {};
    return TextUpToNul(data.first(data.size() - 1));
}

std::string MagicText(std::span<const std::uint8_t> datagram) {
    // A datagram shorter than four bytes gives what it has, also cut at a zero byte.
    return TextUpToNul(datagram.first(std::min(datagram.size(), kUdpMagicSize)));
}
