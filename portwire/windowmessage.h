#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

// The link's message window and the outside trace viewer are local datagram sockets in the
// abstract namespace (which is private to a network namespace, like the link's ports).
inline constexpr char kMessageWindowName[] = "K4kPortwireMsgRecvWndClass";
inline constexpr char kTraceWindowName[] = "PortwireTraceWindow";

// Messages to the message window.
inline constexpr std::uint32_t kMsgTraceSwitch = 1125;     // wParam on/off; lParam: the viewer's window name
inline constexpr std::uint32_t kMsgBoxTraceSwitch = 1126;  // wParam on/off; lParam: a box name

// A message to the message window:
//
//   offset 0          4          8        10
//          +----------+----------+--------+-----------------+
//          | message  | wParam   | N      | lParam (N bytes)|
//          +----------+----------+--------+-----------------+
//   message, wParam: uint32 big-endian; N: uint16 big-endian; lParam: text without a NUL
inline constexpr std::size_t kWindowMessageHeader = 10;
inline constexpr std::size_t kWindowMessageMaxText = 256;

struct WindowMessage {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::string lParam;
};

std::vector<std::uint8_t> EncodeWindowMessage(const WindowMessage& message);
std::optional<WindowMessage> DecodeWindowMessage(std::span<const std::uint8_t> datagram);

// A trace line to the viewer, the stand-in of a copy-data message:
//
//   offset 0          4
//          +----------+-------------------------+
//          | dwData   | text and its NUL        |
//          +----------+-------------------------+
//   dwData: uint32 big-endian, always 0
inline constexpr std::size_t kCopyDataHeader = 4;

std::vector<std::uint8_t> EncodeCopyData(std::string_view text);
// The text (without its NUL); none when the datagram is shorter than its header.
std::optional<std::string> DecodeCopyData(std::span<const std::uint8_t> datagram);

// The address of an abstract-namespace socket with this name.
struct LocalAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};
LocalAddress AbstractAddress(std::string_view name);
// The name of an abstract address as received from recvfrom; empty for an unnamed sender.
std::string AbstractName(const sockaddr_un& address, socklen_t length);
