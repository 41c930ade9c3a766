/*
 * Checks the password scrambler, whose output is a capital lead letter followed by symbols from a
 * 64-symbol alphabet, each carrying six bits. The tests cover output length, round trips of every
 * byte value, the effect of the lead letter, and how decoding stops on a foreign character, a line
 * end, too long a text, or too small a buffer.
 */
#include "common/scrambler.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace {

TEST(Scrambler, AlphabetHasSixtyFourDistinctPrintableSymbols) {
    std::string table = ScramblerAlphabet();
    ASSERT_EQ(table.size(), 64u);
    EXPECT_EQ(std::set<char>(table.begin(), table.end()).size(), 64u);
    for (char c : table) EXPECT_TRUE(isgraph(static_cast<unsigned char>(c))) << int(c);
}

TEST(Scrambler, LengthIsOnePlusEightTimesBytesAndZeroOverSix) {
    // Length is the lead plus enough six-bit symbols for the bytes and one zero byte, rounded
    // down. For example, "root" plus the zero byte is 5 bytes or 40 bits, which gives 6 symbols,
    // so 7 characters in all.
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 2}, {"a", 3}, {"ab", 5}, {"abc", 6}, {"root", 7}, {"password", 13},
    };
    for (const auto& [plain, length] : cases) {
        std::string s = ScramblePassword(plain);
        EXPECT_EQ(s.size(), length) << plain;
        ASSERT_FALSE(s.empty());
        EXPECT_TRUE(s[0] >= 'A' && s[0] <= 'Z') << s;
        EXPECT_EQ(UnscramblePassword(s), plain);
    }
}

TEST(Scrambler, EveryByteValueRoundTrips) {
    // Single bytes, and all values 1..255 in texts of the longest length one text carries.
    for (int b = 1; b < 256; ++b) {
        std::string plain(1, static_cast<char>(b));
        bool ok = false;
        EXPECT_EQ(UnscramblePassword(ScramblePassword(plain), &ok), plain) << b;
        EXPECT_TRUE(ok);
    }
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Chunks are kMaxPlain - 1 bytes long, the longest plain text that round-trips whole.
    for (std::size_t at = 0; at < all.size(); at += scrambler::kMaxPlain - 1) {
        std::string chunk = all.substr(at, scrambler::kMaxPlain - 1);
        bool ok = false;
        EXPECT_EQ(UnscramblePassword(ScramblePassword(chunk), &ok), chunk) << at;
        EXPECT_TRUE(ok);
    }
}

TEST(Scrambler, DifferentLeadLettersGiveDifferentTextsOfOnePassword) {
    std::set<std::string> texts;
    for (char lead = 'A'; lead <= 'Z'; ++lead) {
        char out[64] = {};
        ASSERT_EQ(ScramblePasswordWithLead("s3cret!", lead, out, sizeof(out)), 0);
        EXPECT_EQ(out[0], lead);
        // Dropping the lead shows that the symbols themselves change with it, not just the first
        // letter.
        texts.insert(out + 1);  // the symbols alone differ too
        EXPECT_EQ(UnscramblePassword(std::string(out)), "s3cret!");
    }
    EXPECT_EQ(texts.size(), 26u);
}

TEST(Scrambler, AForeignCharacterStopsDecodingAndReportsFailure) {
    char text[64] = {};
    ASSERT_EQ(ScramblePasswordWithLead("abcdef", 'K', text, sizeof(text)), 0);
    // Eight symbols carry six bytes; cut after four symbols (three bytes) with a blank.
    std::string damaged = std::string(text, 5) + " " + std::string(text + 5);
    char out[64] = {};
    EXPECT_LT(UnscramblePassword(damaged.c_str(), out, sizeof(out)), 0);
    // Decoding stops at the blank, keeps the three bytes read so far, and reports failure.
    EXPECT_STREQ(out, "abc");
}

TEST(Scrambler, TextsTooLongOrBuffersTooSmallAreFailures) {
    std::string longest(scrambler::kMaxPlain - 1, 'x');
    std::string text = ScramblePassword(longest);
    ASSERT_LE(text.size() - 1, scrambler::kMaxSymbols);
    EXPECT_EQ(UnscramblePassword(text), longest);

    bool ok = true;
    std::string tooLong = ScramblePassword(std::string(200, 'y'));
    // Decoding a too-long text stops after kMaxPlain bytes and clears ok.
    std::string cut = UnscramblePassword(tooLong, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(cut, std::string(scrambler::kMaxPlain, 'y'));

    char small[4] = {};
    // The six-character text for "abc", plus its terminator, does not fit in four bytes.
    EXPECT_LT(ScramblePassword("abc", small, sizeof(small)), 0);
    char plain[3] = {};
    EXPECT_LT(UnscramblePassword(ScramblePassword("abcdef").c_str(), plain, sizeof(plain)), 0);
    // A three-byte buffer keeps two bytes and the terminator.
    EXPECT_STREQ(plain, "ab");
}

TEST(Scrambler, EmptyTextsAndLineEnds) {
    bool ok = false;
    EXPECT_EQ(UnscramblePassword("", &ok), "");
    EXPECT_TRUE(ok);
    std::string text = ScramblePassword("pw");
    // Decoding ends at a line end and still succeeds, ignoring whatever follows.
    EXPECT_EQ(UnscramblePassword(text + "\nrest", &ok), "pw");
    EXPECT_TRUE(ok);
}

}  // namespace
