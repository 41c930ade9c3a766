#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Fixed ports of the box link.
inline constexpr std::uint16_t kBoxUdpPort = 3618;   // every box listens here
inline constexpr std::uint16_t kHostUdpPort = 3619;  // the program's UDP port; boxes answer here
inline constexpr std::uint16_t kHostTcpPort = 3721;  // the program's TCP server for box links

// Both kinds of UDP packet share one header:
//
//   offset 0        4      5           7
//          +--------+------+-----------+------------------+
//          | magic  | code | length N  | data (N bytes)   |
//          +--------+------+-----------+------------------+
//   magic:  "TK4K" from the program to a box, "EIA " from a box to the program
//   code:   the command (program to box) or the packet id (box to program)
//   length: uint16, big-endian
inline constexpr std::size_t kUdpHeaderSize = 7;
inline constexpr std::size_t kUdpMagicSize = 4;
inline constexpr char kHostMagic[] = "TK4K";
inline constexpr char kBoxMagic[] = "EIA ";
inline constexpr std::size_t kUdpMaxDatagram = 2048;  // the program's receive buffer
static_assert(sizeof(kHostMagic) - 1 == kUdpMagicSize && sizeof(kBoxMagic) - 1 == kUdpMagicSize);
static_assert(kUdpHeaderSize == kUdpMagicSize + 1 + sizeof(std::uint16_t));

// Commands from the program to a box.
enum HostCommand : std::uint8_t {
    kCmdInvite = 1,  // data: program IP (4 bytes, network order), TCP port (uint16 BE), the byte 20
    kCmdFind = 2,    // data: none (all boxes) or the box name and a NUL
    kCmdCut = 3,     // data: none
    kCmdTrace = 5,   // data: 1 (on) or 0 (off), then 0
};
inline constexpr std::size_t kInviteDataSize = 7;
inline constexpr std::uint8_t kInviteTrailer = 20;

// Packet ids from a box to the program.
enum BoxPacketId : std::uint8_t {
    kIdAnnounce = 0,   // data: 2, the box name, NUL, optionally a version byte
    kIdResetLink = 4,  // data: the box name; the program resets the link of that name
    kIdBoxReset = 5,   // data: the box name; the box has reset itself
    kIdBoxTrace = 16,  // data: the box's own trace text
};
inline constexpr std::uint8_t kAnnounceMarker = 2;
// A name longer than this announces no version byte.
inline constexpr std::size_t kVersionNameLimit = 17;
// A version above this means the box sends interim bills (middle frames).
inline constexpr std::uint8_t kMiddleFrameVersionFloor = 19;
// Names the program keeps: a record holds at most this many characters.
inline constexpr std::size_t kBoxNameKeep = 19;

// A decoded UDP packet; data points into the datagram it came from.
struct UdpPacket {
    std::uint8_t code = 0;
    std::span<const std::uint8_t> data;
};

enum class UdpStatus {
    Ok,
    WrongMagic,  // not this kind of packet
    Short,       // shorter than its header, or its length field claims more than arrived
};

struct UdpDecode {
    UdpStatus status = UdpStatus::Short;
    UdpPacket packet;
};

// Program to box.
std::vector<std::uint8_t> EncodeFindAll();
std::vector<std::uint8_t> EncodeFindName(std::string_view name);
std::vector<std::uint8_t> EncodeInvite(std::uint32_t hostIpNetworkOrder, std::uint16_t tcpPort);
std::vector<std::uint8_t> EncodeCut();
std::vector<std::uint8_t> EncodeTraceSwitch(bool on);
UdpDecode DecodeHostPacket(std::span<const std::uint8_t> datagram);

struct InviteData {
    std::uint32_t hostIpNetworkOrder = 0;
    std::uint16_t tcpPort = 0;
};
std::optional<InviteData> DecodeInvite(std::span<const std::uint8_t> data);
// The name of a find packet; empty for a find of all boxes.
std::string DecodeFindName(std::span<const std::uint8_t> data);
std::optional<bool> DecodeTraceSwitch(std::span<const std::uint8_t> data);

// Box to program.
std::vector<std::uint8_t> EncodeAnnouncement(std::string_view name, std::optional<std::uint8_t> version);
std::vector<std::uint8_t> EncodeBoxName(BoxPacketId id, std::string_view name);
std::vector<std::uint8_t> EncodeBoxTrace(std::string_view text);
UdpDecode DecodeBoxPacket(std::span<const std::uint8_t> datagram);

struct Announcement {
    std::string name;          // the whole name as sent
    std::uint8_t version = 0;  // 0 when none was sent or the name is too long to carry one
    bool middleFrame = false;  // version above kMiddleFrameVersionFloor
};
// Only data that starts with the marker 2 and is longer than 2 bytes is an announcement.
std::optional<Announcement> DecodeAnnouncement(std::span<const std::uint8_t> data);
// The name carried by an id 4 or id 5 packet (up to the first NUL).
std::string DecodeBoxName(std::span<const std::uint8_t> data);
// A box trace text: the data with its last byte taken as the terminator.
std::string DecodeBoxTrace(std::span<const std::uint8_t> data);

// The first four bytes of a datagram as text, for the trace of a packet with a wrong magic.
std::string MagicText(std::span<const std::uint8_t> datagram);
