/*
 * Converts the version record to and from the record codec with a layout of two short texts and a
 * decimal flag. Decoding fails if the flag is not plain decimal.
 */
#include "fetch/include/cversionrecord.h"

#include "fetch/include/recordcodec.h"

namespace {
// All three fields take one length byte, so N is 3.
const std::vector<recordcodec::Field> kLayout = {{false, 19}, {false, 19}, {false, 11}};
}

std::vector<std::uint8_t> CVersionRecord::Encode() const {
    return recordcodec::Encode(kLayout, {current, newest, std::to_string(flag)});
}

std::optional<CVersionRecord> CVersionRecord::Decode(std::span<const std::uint8_t> bytes) {
    auto texts = recordcodec::Decode(kLayout, bytes);
    if (!texts) return std::nullopt;
    auto flag = recordcodec::ParseNumber((*texts)[2]);
    if (!flag) return std::nullopt;
    return CVersionRecord{(*texts)[0], (*texts)[1], static_cast<int>(*flag)};
}
