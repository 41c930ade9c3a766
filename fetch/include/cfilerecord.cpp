/*
 * Encodes and decodes the file record through the shared record codec with one fixed six-field
 * layout. The number and flag travel as decimal text and must parse back as numbers.
 */
#include "fetch/include/cfilerecord.h"

#include "fetch/include/recordcodec.h"

namespace {
// Order as used by index below: name, text1, text2, longText (the only two-byte-length field),
// number, flag.
const std::vector<recordcodec::Field> kLayout = {
    {false, 127}, {false, 31}, {false, 31}, {true, recordcodec::kLongFieldLimit}, {false, 11}, {false, 11}};
}

std::vector<std::uint8_t> CFileRecord::Encode() const {
    return recordcodec::Encode(kLayout,
                               {name, text1, text2, longText, std::to_string(number), std::to_string(flag)});
}

std::optional<CFileRecord> CFileRecord::Decode(std::span<const std::uint8_t> bytes) {
    auto texts = recordcodec::Decode(kLayout, bytes);
    if (!texts) return std::nullopt;
    auto number = recordcodec::ParseNumber((*texts)[4]);
    auto flag = recordcodec::ParseNumber((*texts)[5]);
    // An empty or non-decimal number field refuses the whole record.
    if (!number || !flag) return std::nullopt;
    return CFileRecord{(*texts)[0], (*texts)[1], (*texts)[2], (*texts)[3], *number, static_cast<int>(*flag)};
}
