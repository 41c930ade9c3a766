/*
 * Checks the plain helpers: which rate texts count as plain decimals, how LikeLiteral escapes its
 * three special characters, and that TypeListChoice follows the first ticked box.
 */
#include "tariffset/tarifftext.h"
#include "tariffset/typelistchoice.h"

#include <gtest/gtest.h>

TEST(TariffText, RatesArePlainDecimalsOnly) {
    // Fifteen digits are the upper bound; the sixteen-digit text below is refused.
    for (const char* good : {"0", "0.3", "12", ".5", "5.", "0.125", "123456789012345"}) {
        EXPECT_TRUE(tarifftext::IsPlainDecimal(good)) << good;
    }
    for (const char* bad :
         {"", ".", "1.2.3", "-1", "+1", "1e3", "inf", "nan", "0x10", " 1", "1,5", "1234567890123456"}) {
        EXPECT_FALSE(tarifftext::IsPlainDecimal(bad)) << bad;
    }
}

TEST(TariffText, LikePatternsMatchTheirTextLiterally) {
    // Each of %, _ and backslash gets one backslash in front of it.
    EXPECT_EQ(tarifftext::LikeLiteral("50%_a\\"), "50\\%\\_a\\\\");
}

TEST(TariffText, TheBatchChangeFollowsTheFirstTickedChoice) {
    EXPECT_EQ(TypeListChoice(false, false, false), 1);
    EXPECT_EQ(TypeListChoice(true, true, true), 2);
    EXPECT_EQ(TypeListChoice(false, true, true), 3);
    EXPECT_EQ(TypeListChoice(false, false, true), 4);
}
