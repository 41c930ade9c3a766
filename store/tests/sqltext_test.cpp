/*
 * Tests the helpers that turn values into SQL text: escaping of each byte that could end or alter
 * a quoted literal, fixed six-decimal numbers, and the shortened statement head used for logging.
 */
#include "store/sqltext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A named input and its expected escaped form; the name labels a failing case.
struct EscapeCase {
    const char* name;
    std::string in;
    std::string out;
};

TEST(SqlText, EscapesEveryByteThatEndsOrBendsALiteral) {
    const EscapeCase cases[] = {
        {"plain", "abc 123", "abc 123"},
        {"quote", "O'Brien", "O\\'Brien"},
        {"double quote", "say \"hi\"", "say \\\"hi\\\""},
        {"backslash", "C:\\dir\\", "C:\\\\dir\\\\"},
        {"backslash before quote", "\\'", "\\\\\\'"},
        {"newline and return", "a\nb\rc", "a\\nb\\rc"},
        {"NUL", std::string("a\0b", 3), "a\\0b"},
        {"Ctrl-Z", "a\x1a", "a\\Z"},
        {"UTF-8 unchanged", "北京'市", "北京\\'市"},
        {"empty", "", ""},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(SqlEscape(c.in), c.out) << c.name;
    // SqlQuoted wraps the escaped text in single quotes.
    EXPECT_EQ(SqlQuoted("it's"), "'it\\'s'");
}

TEST(SqlText, FixedSixDecimalsAndNothingThatBreaksAStatement) {
    EXPECT_EQ(SqlFixed6(91.5), "91.500000");
    EXPECT_EQ(SqlFixed6(-0.25), "-0.250000");
    // NaN and infinity both become zero, so the text is always a plain numeric literal.
    EXPECT_EQ(SqlFixed6(std::numeric_limits<double>::quiet_NaN()), "0.000000");
    EXPECT_EQ(SqlFixed6(std::numeric_limits<double>::infinity()), "0.000000");
}

TEST(SqlText, TheLogSeesAStatementWithoutItsValues) {
    // In this example, everything from the first quote on is replaced by "...", which keeps the
    // password hash out of the log; a statement without quotes is kept whole.
    EXPECT_EQ(SqlStatementHead("update tbl_sys_user set passwd='$argon2id$x' where user_id='ipdb'"),
              "update tbl_sys_user set passwd=...");
    EXPECT_EQ(SqlStatementHead("delete from tbl_phone where phone_id=3"),
              "delete from tbl_phone where phone_id=3");
    // A 300-byte statement without quotes comes back 163 bytes long, so long text is cut.
    EXPECT_EQ(SqlStatementHead(std::string(300, 'x')).size(), 163u);
}

}  // namespace
