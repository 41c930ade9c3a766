/*
 * Encodes and decodes what travels over the local datagram sockets: window messages with a 10-byte
 * big-endian header and at most 256 bytes of text, copy-data trace lines with a 4-byte header and
 * a closing NUL, and the abstract-namespace addresses these sockets are bound and sent to.
 */
#include "portwire/windowmessage.h"

#include "frames/bytereader.h"
#include "frames/bytewriter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

std::vector<std::uint8_t> EncodeWindowMessage(const WindowMessage& message) {
    const std::string_view text =
        std::string_view(message.lParam).substr(0, std::min(message.lParam.size(), kWindowMessageMaxText));
    std::vector<std::uint8_t> out(kWindowMessageHeader + text.size());
    ByteWriter writer(out);
    writer.U32(message.message, ByteOrder::Network);
    writer.U32(message.wParam, ByteOrder::Network);
    writer.U16(static_cast<std::uint16_t>(text.size()), ByteOrder::Network);
    if (!text.empty()) writer.Text(text.data(), text.size());
    return out;
}

std::optional<WindowMessage> DecodeWindowMessage(std::span<const std::uint8_t> datagram) {
    ByteReader reader(datagram);
    WindowMessage message;
    message.message = reader.U32(ByteOrder::Network);
    message.wParam = reader.U32(ByteOrder::Network);
    const std::uint16_t length = reader.U16(ByteOrder::Network);
    // A length above 256 is refused even when the bytes arrived, so only what the encoder could
    // produce is accepted.
    if (!reader.Ok() || length > kWindowMessageMaxText || reader.Remaining() < length) return std::nullopt;
    const auto text = datagram.subspan(reader.Position(), length);
    // The text ends at its first zero byte, if any.
    message.lParam.assign(text.begin(), std::find(text.begin(), text.end(), std::uint8_t{0}));
    return message;
}

std::vector<std::uint8_t> EncodeCopyData(std::string_view text) {
    std::vector<std::uint8_t> out(kCopyDataHeader + text.size() + 1);
    ByteWriter writer(out);
    writer.U32(0, ByteOrder::Network);
    if (!text.empty()) writer.Text(text.data(), text.size());
    writer.U8(0);
    return out;
}

std::optional<std::string> DecodeCopyData(std::span<const std::uint8_t> datagram) {
    // The dwData word is skipped unchecked; the text ends at the first NUL or at the datagram's
    // end.
    if (datagram.size() < kCopyDataHeader) return std::nullopt;
    const auto rest = datagram.subspan(kCopyDataHeader);
    return std::string(rest.begin(), std::find(rest.begin(), rest.end(), std::uint8_t{0}));
}

LocalAddress AbstractAddress(std::string_view name) {
    LocalAddress result;
    result.address.sun_family = AF_UNIX;
    // The leading NUL puts the name in the abstract namespace.
    const std::size_t length = std::min(name.size(), sizeof(result.address.sun_path) - 1);
    std::memcpy(result.address.sun_path + 1, name.data(), length);
    // The length counts only the name's bytes, with no trailing NUL, so the name is exactly those
    // bytes.
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return result;
}

std::string AbstractName(const sockaddr_un& address, socklen_t length) {
    const socklen_t base = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path));
    // An unnamed sender (length no longer than the family field plus one) or a path address gives
    // an empty name.
    if (length <= base + 1 || address.sun_path[0] != '\0') return {};
    return std::string(address.sun_path + 1, length - base - 1);
}
