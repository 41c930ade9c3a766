#include "frames/boxtext.h"
#include "frames/billticket.h"

#include <gtest/gtest.h>

namespace {

TEST(BoxText, GbkBecomesUtf8AndEveryBadByteBecomesOneReplacement) {
    const struct {
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"01088886666", "01088886666"},
        {"\xBA\xD0\xD7\xD3"
         "A",
         "盒子A"},
        {"138\xFF"
         "0001",
         "138\xEF\xBF\xBD"
         "0001"},
        {"\xBA", "\xEF\xBF\xBD"},  // a character cut off at the end
        {"\xFF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BoxTextToUtf8(c.gbk), c.utf8) << c.utf8;
}

TEST(BoxText, Utf8GoesBackToGbkAndWhatGbkCannotCarryBecomesAQuestionMark) {
    EXPECT_EQ(Utf8ToBoxText("盒子A"),
              "\xBA\xD0\xD7\xD3"
              "A");
    EXPECT_EQ(Utf8ToBoxText("BOX-1"), "BOX-1");
    EXPECT_EQ(Utf8ToBoxText("a\xF0\x9F\x98\x80z"), "a?z");  // an emoji
    EXPECT_EQ(Utf8ToBoxText("a\xFFz"), "a?z");              // not UTF-8 at all
}

TEST(BoxText, CutsFallOnCharacterBoundaries) {
    EXPECT_EQ(CutUtf8("盒子A", 5), "盒");
    EXPECT_EQ(CutUtf8("盒子A", 6), "盒子");
    EXPECT_EQ(CutUtf8("盒子A", 7), "盒子A");
    EXPECT_EQ(CutUtf8("0123456789", 100, 4), "0123");
    EXPECT_EQ(CutUtf8("\xE7\x9B", 10), "\xE7\x9B");  // a broken sequence counts byte by byte
}

TEST(BoxText, ABillsNumbersKeepWholeCharactersWithinTheirFields) {
    CommFrameBill bill;
    // 19 digits and a bad byte: 22 bytes once the byte is U+FFFD, cut to 19 characters.
    SetFieldText(bill.szCalled, "012345678901234567\xFF"
                                "9");
    SetFieldText(bill.szCaller, "\xBA\xD0\xBA\xD0\xBA\xD0\xBA\xD0\xBA\xD0\xBA\xD0\xBA\xD0");  // 7 × 盒
    const CallTicket t = BillToTicket(bill, 100);
    EXPECT_STREQ(t.called, "012345678901234567\xEF\xBF\xBD");
    // 7 characters of 3 bytes do not fit 19 bytes: 6 whole ones do.
    EXPECT_STREQ(t.caller, "盒盒盒盒盒盒");
}

}  // namespace
