// The GBK text a box sends and the UTF-8 eiabox reads and prints.
#include "tools/eiabox/gbktext.h"

#include <gtest/gtest.h>

namespace {

TEST(EiaboxText, Utf8GoesToGbkAndBack) {
    // 话吧一号: BBB0 B0C9 D2BB BAC5 in GBK.
    const auto gbk = Utf8ToGbk("话吧一号-1");
    ASSERT_TRUE(gbk);
    EXPECT_EQ(*gbk, "\xBB\xB0\xB0\xC9\xD2\xBB\xBA\xC5-1");
    EXPECT_EQ(GbkToUtf8(*gbk), "话吧一号-1");
    EXPECT_EQ(Utf8ToGbk("BOX-1"), "BOX-1");
}

TEST(EiaboxText, WhatGbkCannotCarryIsRefused) {
    EXPECT_FALSE(Utf8ToGbk("\xF0\x9F\x93\x9E"));  // a character GBK lacks
    EXPECT_FALSE(Utf8ToGbk("BOX\xFF"));           // not UTF-8
    EXPECT_FALSE(Utf8ToGbk("\xE8\xAF"));          // a character cut short
}

TEST(EiaboxText, BytesThatAreNotGbkBecomeReplacementCharacters) {
    struct Case {
        const char* gbk;
        const char* utf8;
    };
    for (const Case& c : {Case{"138\xFF"
                               "0001",
                               "138\uFFFD0001"},
                          Case{"\xBB\xB0\xFF\xB0\xC9", "话\uFFFD吧"},
                          Case{"\xBB\x20", "\uFFFD "},  // a lead byte without its second byte
                          Case{"\xBB\xB0\xBB", "话\uFFFD"}}) {
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.gbk;
    }
}

TEST(EiaboxText, PrintedBytesUseTheEscapesOfTheCallCommand) {
    EXPECT_EQ(EscapedBytes("138\xFF"
                           "0001"),
              "138\\xFF0001");
    EXPECT_EQ(EscapedBytes("*#\\\x01"), "*#\\x5C\\x01");
}

}  // namespace
