/*
 * Packs lists of texts into the compact record format by a caller's field layout and unpacks them
 * again. Every length is checked against the layout and against the record's own size. A small
 * decimal parser serves the numeric fields.
 */
#include "fetch/include/recordcodec.h"

#include "frames/bytereader.h"
#include "frames/bytewriter.h"

namespace recordcodec {

namespace {

// N, the count of length bytes: one per short field, two per long one. The file record layout
// gives 5 + 2 = 7.
std::size_t LengthBytes(const std::vector<Field>& layout) {
    std::size_t n = 0;
    for (const Field& field : layout) n += field.longField ? 2 : 1;
    return n;
}

}  // namespace

std::vector<std::uint8_t> Encode(const std::vector<Field>& layout, const std::vector<std::string>& texts) {
    std::vector<std::string> cut(layout.size());
    std::size_t total = 2 + LengthBytes(layout);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        // A short length must fit one byte and a long one two base-255 bytes, so the cut is the
        // smaller of the field's maximum and that bound.
        const std::size_t limit = layout[i].longField ? std::min(layout[i].maximum, kLongFieldLimit)
                                                      : std::min<std::size_t>(layout[i].maximum, 255);
        // Missing texts encode as empty fields; extra texts are ignored.
        cut[i] = i < texts.size() ? texts[i].substr(0, limit) : std::string();
        total += cut[i].size();
    }
    std::vector<std::uint8_t> bytes(total);
    ByteWriter writer(bytes);
    writer.U8(1);
    writer.U8(static_cast<std::uint8_t>(LengthBytes(layout)));
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const std::size_t length = cut[i].size();
        if (layout[i].longField) {
            // Base 255 keeps the low byte below 255: 600 is written as 2, 90 (2 * 255 + 90).
            writer.U8(static_cast<std::uint8_t>(length / 255));
            writer.U8(static_cast<std::uint8_t>(length % 255));
        } else {
            writer.U8(static_cast<std::uint8_t>(length));
        }
    }
    for (const std::string& text : cut) {
        writer.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    return bytes;
}

std::optional<std::vector<std::string>> Decode(const std::vector<Field>& layout,
                                               std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    const std::uint8_t version = reader.U8();
    const std::uint8_t n = reader.U8();
    if (!reader.Ok() || version != 1 || n != LengthBytes(layout)) return std::nullopt;
    std::vector<std::size_t> lengths;
    std::size_t sum = 0;
    for (const Field& field : layout) {
        std::size_t length = reader.U8();
        if (field.longField) {
            const std::uint8_t low = reader.U8();
            // Encode never writes a low byte of 255, so a pair with one is malformed.
            if (low >= 255) return std::nullopt;
            length = length * 255 + low;
        }
        // A reader that is not Ok means the length bytes ran past the end.
        if (!reader.Ok() || length > field.maximum) return std::nullopt;
        lengths.push_back(length);
        sum += length;
    }
    // Trailing bytes and shortfalls are both refused: the version layout with lengths 3, 5, 1
    // needs exactly 2 + 3 + 9 = 14 bytes.
    if (bytes.size() != 2 + n + sum) return std::nullopt;
    std::vector<std::string> texts;
    for (std::size_t length : lengths) {
        std::string text(length, '\0');
        reader.Bytes(std::span(reinterpret_cast<std::uint8_t*>(text.data()), length));
        texts.push_back(std::move(text));
    }
    if (!reader.Ok()) return std::nullopt;
    return texts;
}

std::optional<long long> ParseNumber(const std::string& text) {
    // At most 11 characters, enough for "-2147483648"; eleven digits cannot overflow long long.
    if (text.empty() || text.size() > 11) return std::nullopt;
    std::size_t i = text[0] == '-' ? 1 : 0;
    // A lone '-' is refused.
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    // Leading zeros and "-0" are accepted.
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -value : value;
}

}  // namespace recordcodec
