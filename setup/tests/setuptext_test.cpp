/*
 * Checks two text helpers. DigitsPlus adds a step to a digit string: it keeps leading zeros and
 * grows only on a carry, and it rejects text that is not digits. WholeNumber takes only bare
 * decimal digits up to a given limit.
 */
#include "setup/setuptext.h"

#include <gtest/gtest.h>

using setuptext::DigitsPlus;
using setuptext::WholeNumber;

TEST(SetupText, PhoneNumbersCountOnKeepingTheirWidth) {
    const struct {
        const char* text;
        long long step;
        std::optional<std::string> expected;
    } cases[] = {
        {"01062345678", 1, "01062345679"},
        {"0999", 1, "1000"},
        {"0009", 3, "0012"},
        {"99", 1, "100"},
        {"123456789012345678901234567", 5, "123456789012345678901234572"},
        {"0", 0, "0"},
        {"12a", 1, std::nullopt},
        {"-5", 1, std::nullopt},
        {"", 1, std::nullopt},
    };
    // The 27-digit case is beyond long long's range.
    for (const auto& c : cases)
        EXPECT_EQ(DigitsPlus(c.text, c.step), c.expected) << c.text << " + " << c.step;
}

TEST(SetupText, WholeNumbersArePlainDigitsWithinTheirLimit) {
    EXPECT_EQ(WholeNumber("0", 10), 0);
    EXPECT_EQ(WholeNumber("007", 10), 7);
    EXPECT_EQ(WholeNumber("2147483647", 2147483647), 2147483647);
    // Rejected inputs: empty text, text above the limit, a trailing space, a sign, exponent or hex
    // forms, and a value past 64 bits.
    for (const char* bad : {"", "11", "1 ", "+1", "-1", "1e3", "0x1", "99999999999999999999999"}) {
        EXPECT_EQ(WholeNumber(bad, 10), std::nullopt) << bad;
    }
}
