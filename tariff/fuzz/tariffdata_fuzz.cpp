// The tariff data file records and the prefix tree fed with whatever bytes a damaged or foreign
// data file might hold: the first byte picks the record kind, the rest is records of that kind;
// every prefix record becomes a key and every prefix field a query, as the load and the lookups
// use them.
#include "tariff/indextree.h"
#include "tariff/tariffrecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 1) {
        for (std::size_t at = 0; at + formula_layout::kSize <= size; at += formula_layout::kSize) {
            const _FORMULA_DATA f = DecodeFormulaRecord(data + at);
            unsigned char back[formula_layout::kSize];
            if (!EncodeFormulaRecord(f, back) || std::memcmp(back, data + at, formula_layout::kSize) != 0)
                std::abort();
        }
        return 0;
    }
    if (kind == 2) {
        for (std::size_t at = 0; at + rule_layout::kSize <= size; at += rule_layout::kSize) {
            const _RULE_DATA r = DecodeRuleRecord(data + at);
            unsigned char back[rule_layout::kSize];
            if (!EncodeRuleRecord(r, back) || std::memcmp(back, data + at, rule_layout::kSize) != 0)
                std::abort();
        }
        return 0;
    }
    IndexTree tree(24, 4001);
    const std::size_t count = size / tariff_layout::kSize;
    for (std::size_t i = 0; i < count; ++i) {
        const _TARIFF_DATA record = DecodeTariffRecord(data + i * tariff_layout::kSize);
        if (std::strlen(record.user_no) >= sizeof(record.user_no) ||
            std::strlen(record.address) >= sizeof(record.address))
            std::abort();
        const int result = tree.AddKey(record.user_no, static_cast<std::uint32_t>(i));
        if (result != IndexTree::kInserted && result != IndexTree::kDuplicate &&
            result != IndexTree::kBadKey && result != IndexTree::kNoMemory)
            std::abort();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const _TARIFF_DATA record = DecodeTariffRecord(data + i * tariff_layout::kSize);
        const std::uint32_t found = tree.LongestPrefix(record.user_no);
        if (found != IndexTree::kNotFound && found >= count) std::abort();
    }
    return 0;
}
