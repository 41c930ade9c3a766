/*
 * Maps the log record to and from the record codec's five-field layout. Address and kind go out as
 * decimal text, and decoding refuses an address that does not fit 32 bits unsigned.
 */
#include "fetch/include/clogrecord.h"

#include "fetch/include/recordcodec.h"

namespace {
// Only the log line takes two length bytes, so N is 6.
const std::vector<recordcodec::Field> kLayout = {
    {false, 31}, {false, 63}, {true, recordcodec::kLongFieldLimit}, {false, 11}, {false, 11}};
}

std::vector<std::uint8_t> CLogRecord::Encode() const {
    return recordcodec::Encode(kLayout, {time, program, line, std::to_string(address), std::to_string(kind)});
}

std::optional<CLogRecord> CLogRecord::Decode(std::span<const std::uint8_t> bytes) {
    auto texts = recordcodec::Decode(kLayout, bytes);
    if (!texts) return std::nullopt;
    auto address = recordcodec::ParseNumber((*texts)[3]);
    auto kind = recordcodec::ParseNumber((*texts)[4]);
    // The range check keeps the cast below exact: "4294967296" is refused rather than wrapping to
    // 0.
    if (!address || *address < 0 || *address > 0xFFFFFFFFLL || !kind) return std::nullopt;
    return CLogRecord{(*texts)[0], (*texts)[1], (*texts)[2], static_cast<std::uint32_t>(*address),
                      static_cast<int>(*kind)};
}
