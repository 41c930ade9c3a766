/*
 * Checks Money, which holds a whole number of fen. ParseYuan reads typed yuan exactly and names
 * the reason when it refuses. ParseStoredFen reads a stored number leniently and rounds it to
 * whole fen. Text2, TextGeneral and SqlFen give the display and SQL forms.
 */
#include "common/money.h"

#include <gtest/gtest.h>

namespace {

using Error = Money::ParseError;

TEST(Money, TypedYuanAreReadExactlyOrRefusedWithTheReason) {
    struct Case {
        const char* text;
        std::int64_t fen;  // when accepted
        Error error;
    };
    // Blanks around the number, a bare leading or trailing point, and leading zeros are allowed; a
    // plus sign, exponents, commas, inner blanks and a doubled minus are not. More than two
    // decimals is too precise even when the extra digit is 0. "-0" is zero while "-0.01" is
    // negative. kMaxFen is the fen of 9999999999999.99, so one fen more is out of range.
    const Case cases[] = {
        {"0", 0, Error::kNone},
        {"4.35", 435, Error::kNone},
        {"0.07", 7, Error::kNone},
        {"1.5", 150, Error::kNone},
        {" 85 ", 8500, Error::kNone},
        {".5", 50, Error::kNone},
        {"3.", 300, Error::kNone},
        {"007.10", 710, Error::kNone},
        {"-0", 0, Error::kNone},
        // 0.1 + 0.2 in binary is not 0.3; here every digit counts.
        {"0.29", 29, Error::kNone},
        {"99999999.01", 9'999'999'901, Error::kNone},
        {"9999999999999.99", Money::kMaxFen, Error::kNone},
        {"10000000000000", 0, Error::kOutOfRange},
        {"99999999999999999999999", 0, Error::kOutOfRange},
        {"1.234", 0, Error::kTooPrecise},
        {"1.230", 0, Error::kTooPrecise},
        {"-1", 0, Error::kNegative},
        {"-0.01", 0, Error::kNegative},
        {"", 0, Error::kNotANumber},
        {"   ", 0, Error::kNotANumber},
        {"abc", 0, Error::kNotANumber},
        {".", 0, Error::kNotANumber},
        {"1.2.3", 0, Error::kNotANumber},
        {"+1", 0, Error::kNotANumber},
        {"1e3", 0, Error::kNotANumber},
        {"1,5", 0, Error::kNotANumber},
        {"12 3", 0, Error::kNotANumber},
        {"--1", 0, Error::kNotANumber},
    };
    for (const Case& c : cases) {
        // error starts at kNone, so on success the check only shows that the parser left no error
        // behind.
        Error error = Error::kNone;
        const std::optional<Money> money = Money::ParseYuan(c.text, &error);
        EXPECT_EQ(error, c.error) << '"' << c.text << '"';
        // A value comes back exactly when there is no error.
        EXPECT_EQ(money.has_value(), c.error == Error::kNone) << '"' << c.text << '"';
        if (money) {
            EXPECT_EQ(money->FenValue(), c.fen) << '"' << c.text << '"';
        }
    }
}

TEST(Money, StoredFenAreRoundedToWholeFen) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> fen;
    };
    // Halves round away from zero, so 250.5 gives 251 and -0.5 gives -1. Exponents and negatives
    // are accepted, while empty text, trailing junk, a lone minus and 1e300 give no value.
    const Case cases[] = {
        {"5000", 5000}, {"250.5", 251}, {"250.49", 250}, {"-120", -120}, {"-0.5", -1},
        {"1e3", 1000},  {"1.5e2", 150}, {"0", 0},        {"", {}},       {"abc", {}},
        {"1e300", {}},  {"12x", {}},    {"-", {}},
    };
    for (const Case& c : cases) {
        const std::optional<Money> money = Money::ParseStoredFen(c.text);
        ASSERT_EQ(money.has_value(), c.fen.has_value()) << '"' << c.text << '"';
        if (money) {
            EXPECT_EQ(money->FenValue(), *c.fen) << '"' << c.text << '"';
        }
    }
}

TEST(Money, DisplayForms) {
    struct Case {
        std::int64_t fen;
        const char* two;
        const char* general;
    };
    // Text2 always shows two decimals. TextGeneral drops trailing zeros and then a bare point, so
    // 1250 fen is 12.5 and 300 fen is 3. SqlFen is the fen count itself.
    const Case cases[] = {
        {0, "0.00", "0"},
        {5, "0.05", "0.05"},
        {435, "4.35", "4.35"},
        {1250, "12.50", "12.5"},
        {300, "3.00", "3"},
        {-5, "-0.05", "-0.05"},
        {-23000, "-230.00", "-230"},
        {9'999'999'900, "99999999.00", "99999999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Money::Fen(c.fen).Text2(), c.two);
        EXPECT_EQ(Money::Fen(c.fen).TextGeneral(), c.general);
        EXPECT_EQ(Money::Fen(c.fen).SqlFen(), std::to_string(c.fen));
    }
    // A difference of equal amounts equals a default Money, so the default is zero.
    EXPECT_EQ(Money::Fen(435) - Money::Fen(435), Money());
    EXPECT_LT(Money::Fen(1) + Money::Fen(9'999'999'900), Money::Fen(9'999'999'902));
}

}  // namespace
