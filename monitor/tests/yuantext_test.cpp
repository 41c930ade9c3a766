/*
 * Checks the money and time text helpers. ParseRounded reads decimal or exponent text, rounds
 * halves away from zero (250.5 to 251, -0.5 to -1), and gives no value for empty, malformed or
 * out-of-range text. Fen amounts print as yuan with two decimals or trimmed ones. SpanText prints
 * seconds as hours:minutes:seconds, with hours past 99 left unwrapped and negatives shown as zero.
 */
#include "monitor/yuantext.h"

#include <gtest/gtest.h>

namespace {

TEST(YuanText, ParseRoundedReadsWhatTheDatabasePrints) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"1234.000000", 1234},
        {"250.5", 251},
        {"250.499999", 250},
        {"-120", -120},
        {"-0.5", -1},
        {"0", 0},
        {"1e3", 1000},
        {"1.5E2", 150},
        {"", {}},
        {"-", {}},
        {"12a", {}},
        {"1.2.3", {}},
        {".5", 1},
        {"7.", 7},
        {"1e400", {}},
        {"99999999999999999999", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRounded(c.text), c.value) << c.text;
}

TEST(YuanText, FormatsOfFen) {
    struct Case {
        std::int64_t fen;
        const char* two;
        const char* general;
    };
    const Case cases[] = {
        {0, "0.00", "0"},       {5, "0.05", "0.05"},
        {50, "0.50", "0.5"},    {1250, "12.50", "12.5"},
        {300, "3.00", "3"},     {-120, "-1.20", "-1.2"},
        {-7, "-0.07", "-0.07"}, {INT64_MIN, "-92233720368547758.08", "-92233720368547758.08"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(YuanText2(c.fen), c.two) << c.fen;
        EXPECT_EQ(YuanTextGeneral(c.fen), c.general) << c.fen;
    }
    EXPECT_EQ(SpanText(0), "00:00:00");
    EXPECT_EQ(SpanText(3725), "01:02:05");
    EXPECT_EQ(SpanText(100 * 3600 + 59), "100:00:59");
    EXPECT_EQ(SpanText(-5), "00:00:00");
}

}  // namespace
