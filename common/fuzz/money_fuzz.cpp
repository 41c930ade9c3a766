// Whatever a cashier may type or paste into a money field, and whatever text a money column may
// hold: the parsers never read past the text, and an amount they accept is the amount shown.
#include "common/money.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Money::ParseError error = Money::ParseError::kNone;
    if (const std::optional<Money> typed = Money::ParseYuan(text, &error)) {
        if (error != Money::ParseError::kNone || typed->FenValue() < 0 || typed->FenValue() > Money::kMaxFen)
            std::abort();
        // The two-decimal form reads back as the same amount.
        if (Money::ParseYuan(typed->Text2()) != typed || Money::ParseYuan(typed->TextGeneral()) != typed)
            std::abort();
    } else if (error == Money::ParseError::kNone) {
        std::abort();
    }
    if (const std::optional<Money> stored = Money::ParseStoredFen(text)) {
        if (stored->FenValue() > Money::kMaxFen || stored->FenValue() < -Money::kMaxFen) std::abort();
        if (Money::ParseStoredFen(stored->SqlFen()) != stored) std::abort();
    }
    return 0;
}
