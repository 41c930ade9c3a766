#include "tariff/tariffrecords.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}

void Append(Bytes& out, std::initializer_list<unsigned char> bytes) {
    out.insert(out.end(), bytes);
}

void AppendText(Bytes& out, const std::string& text, std::size_t width) {
    Bytes field = Zeros(width);
    std::memcpy(field.data(), text.data(), text.size());
    out.insert(out.end(), field.begin(), field.end());
}

TEST(TariffRecord, RowBecomesTheSeventyNineFileBytes) {
    const _TARIFF_DATA record = TariffRecordFromRow("0755  \r\n", "TH015", "0.25", "深圳");
    std::array<unsigned char, tariff_layout::kSize> bytes{};
    ASSERT_TRUE(EncodeTariffRecord(record, bytes.data()));

    Bytes expected;
    AppendText(expected, "0755", 25);  // 0: prefix, blanks and CR LF removed
    Append(expected, {0x0F, 0x00});    // 25: group 15 from "TH015"
    Append(expected, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x6F, 0x40});  // 27: 250.0 = 0.25 yuan x 1000
    Append(expected, {0x00, 0x00, 0x00, 0x00});                          // 35: always 0
    AppendText(expected, "\xE6\xB7\xB1\xE5\x9C\xB3", 40);                // 39: place name, zero-filled
    ASSERT_EQ(expected.size(), 79u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);

    const _TARIFF_DATA back = DecodeTariffRecord(bytes.data());
    EXPECT_STREQ(back.user_no, "0755");
    EXPECT_EQ(back.group_no, 15);
    EXPECT_EQ(back.rate, 250.0);
    EXPECT_STREQ(back.address, "深圳");
}

TEST(TariffRecord, FormulaRowBecomesTheTwentySevenFileBytes) {
    const char* row[8] = {"7", "180", "1", "0.50", "60", "1", "0.20", "2"};
    std::array<unsigned char, formula_layout::kSize> bytes{};
    ASSERT_TRUE(EncodeFormulaRecord(FormulaRecordFromRow(row), bytes.data()));

    const Bytes expected = {
        0x07, 0x00,                                      // 0: formula id 7
        0xB4, 0x00,                                      // 2: opening 180 s
        0x01, 0x00,                                      // 4: 1 opening unit
        0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x7F, 0x40,  // 6: 500.0 = 0.50 yuan x 1000
        0x3C, 0x00,                                      // 14: following blocks of 60 s
        0x01, 0x00,                                      // 16: 1 unit per block
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x69, 0x40,  // 18: 200.0 = 0.20 yuan x 1000
        0x01,                                            // 26: type 2 is non-zero: local-call charging
    };
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);

    const _FORMULA_DATA back = DecodeFormulaRecord(bytes.data());
    EXPECT_EQ(back.formulaid, 7);
    EXPECT_EQ(back.startdur, 180);
    EXPECT_EQ(back.startcount, 1);
    EXPECT_EQ(back.starttariff, 500.0);
    EXPECT_EQ(back.dur, 60);
    EXPECT_EQ(back.count, 1);
    EXPECT_EQ(back.tariff, 200.0);
    EXPECT_EQ(back.type, 1);
}

TEST(TariffRecord, RuleRowBecomesTheFourFileBytes) {
    std::array<unsigned char, rule_layout::kSize> bytes{};
    ASSERT_TRUE(EncodeRuleRecord(RuleRecordFromRow("TH003", "300"), bytes.data()));
    const Bytes expected = {
        0x03, 0x00,  // 0: group 3 from "TH003"
        0x2C, 0x01,  // 2: formula id 300 is written although no formula slot can hold it
    };
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
    const _RULE_DATA back = DecodeRuleRecord(bytes.data());
    EXPECT_EQ(back.group_no, 3);
    EXPECT_EQ(back.formulaid, 300);

    ASSERT_TRUE(EncodeRuleRecord(RuleRecordFromRow("", "1"), bytes.data()));
    EXPECT_EQ(bytes[0], 0xFF);  // an empty group code is -1
    EXPECT_EQ(bytes[1], 0xFF);
}

TEST(TariffRecord, ColumnTextsAreReadLikeTheCLibraryReadsThem) {
    struct Case {
        const char* code;
        int group;
    } groups[] = {
        {"TH015", 15}, {"TH002  ", 2},  {"", -1},     {"   ", -1}, {nullptr, -1},
        {"TH", 0},     {"TH1234", 123}, {"THabc", 0}, {"XX7", 7},
    };
    for (const Case& c : groups)
        EXPECT_EQ(GroupNumberFromCode(c.code), c.group) << (c.code ? c.code : "(null)");

    EXPECT_EQ(ColumnNumber("60 \r\n"), 60);
    EXPECT_EQ(ColumnNumber("12abc"), 12);
    EXPECT_EQ(ColumnNumber("abc"), 0);
    EXPECT_EQ(ColumnNumber(nullptr), 0);
    EXPECT_EQ(ColumnMoney("0.125"), 125.0);
    EXPECT_EQ(ColumnMoney(""), 0.0);
    EXPECT_EQ(ColumnMoney(nullptr), 0.0);

    const char* typeZero[8] = {"1", "0", "0", "0", "0", "0", "0", "0"};
    EXPECT_EQ(FormulaRecordFromRow(typeZero).type, 0);
}

TEST(TariffRecord, LongTextsAreCutToTheirFieldAndLeaveItsLastByteZero) {
    const std::string thirty = "012345678901234567890123456789";
    // 14 Chinese characters are 42 bytes in UTF-8; 39 bytes hold 13 whole ones.
    const std::string place = "一二三四五六七八九十甲乙丙丁";
    const _TARIFF_DATA record = TariffRecordFromRow(thirty.c_str(), "TH001", "0", place.c_str());
    EXPECT_EQ(std::string(record.user_no), thirty.substr(0, 24));
    EXPECT_EQ(std::string(record.address), place.substr(0, 39));

    // A place name that would be cut inside a character loses that whole character.
    const std::string mixed = "A" + place;  // the 39th byte falls inside the 13th character
    const _TARIFF_DATA cut = TariffRecordFromRow("1", "TH001", "0", mixed.c_str());
    EXPECT_EQ(std::string(cut.address), mixed.substr(0, 37));

    std::array<unsigned char, tariff_layout::kSize> bytes{};
    ASSERT_TRUE(EncodeTariffRecord(record, bytes.data()));
    EXPECT_EQ(bytes[24], 0);
    EXPECT_EQ(bytes[78], 0);

    // A damaged record whose text fields are full still reads as strings within their width.
    bytes.fill('9');
    const _TARIFF_DATA damaged = DecodeTariffRecord(bytes.data());
    EXPECT_EQ(std::strlen(damaged.user_no), 24u);
    EXPECT_EQ(std::strlen(damaged.address), 39u);
}

}  // namespace
