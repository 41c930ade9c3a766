#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The three tariff data files hold packed little-endian records, one per row of their table.
// Money is yuan x 1000; text fields are NUL-terminated and zero-filled. Each layout is encoded
// and decoded only here.

// USR_CGRP.DAT, one record per row of tbl_cgrp:
//
//   0        25       27          35         39                    79
//   +--------+--------+-----------+----------+---------------------+
//   | user_no| group  | rate x1000| reserved | address             |
//   | char25 | int16  | double    | int32 = 0| char40              |
//   +--------+--------+-----------+----------+---------------------+
namespace tariff_layout {
constexpr std::size_t kUserNo = 0, kUserNoWidth = 25;
constexpr std::size_t kGroup = kUserNo + kUserNoWidth;
constexpr std::size_t kRate = kGroup + 2;
constexpr std::size_t kReserved = kRate + 8;
constexpr std::size_t kAddress = kReserved + 4, kAddressWidth = 40;
constexpr std::size_t kSize = kAddress + kAddressWidth;
static_assert(kGroup == 25 && kRate == 27 && kReserved == 35 && kAddress == 39 && kSize == 79);
}  // namespace tariff_layout

// FORMULA.DAT, one record per row of tbl_formula:
//
//   0     2        4          6               14    16      18            26    27
//   +-----+--------+----------+---------------+-----+-------+-------------+-----+
//   | id  |startdur|startcount|starttariff    | dur | count | tariff      |type |
//   |int16| uint16 | uint16   |double x1000   |u16  | u16   |double x1000 | u8  |
//   +-----+--------+----------+---------------+-----+-------+-------------+-----+
namespace formula_layout {
constexpr std::size_t kId = 0;
constexpr std::size_t kStartDur = kId + 2;
constexpr std::size_t kStartCount = kStartDur + 2;
constexpr std::size_t kStartTariff = kStartCount + 2;
constexpr std::size_t kDur = kStartTariff + 8;
constexpr std::size_t kCount = kDur + 2;
constexpr std::size_t kTariff = kCount + 2;
constexpr std::size_t kType = kTariff + 8;
constexpr std::size_t kSize = kType + 1;
static_assert(kStartDur == 2 && kStartCount == 4 && kStartTariff == 6 && kDur == 14 && kCount == 16 &&
              kTariff == 18 && kType == 26 && kSize == 27);
}  // namespace formula_layout

// RULE.DAT, one record per row of tbl_rule:
//
//   0        2          4
//   +--------+----------+
//   | group  | formulaid|
//   | int16  | int16    |
//   +--------+----------+
namespace rule_layout {
constexpr std::size_t kGroup = 0;
constexpr std::size_t kFormulaId = kGroup + 2;
constexpr std::size_t kSize = kFormulaId + 2;
static_assert(kFormulaId == 2 && kSize == 4);
}  // namespace rule_layout

// Longest prefix a record keeps, and longest place name.
constexpr std::size_t kMaxPrefixLength = tariff_layout::kUserNoWidth - 1;
constexpr std::size_t kMaxAddressLength = tariff_layout::kAddressWidth - 1;

// One callee prefix as held in memory.
struct _TARIFF_DATA {
    char user_no[tariff_layout::kUserNoWidth];   // prefix text
    std::int16_t group_no;                       // call group; -1 when the group code was empty
    double rate;                                 // yuan x 1000 per minute
    std::int32_t reserved;                       // always 0
    char address[tariff_layout::kAddressWidth];  // place name
};

// One charging formula.
struct _FORMULA_DATA {
    std::int16_t formulaid;
    std::uint16_t startdur;    // opening block in seconds
    std::uint16_t startcount;  // units of the opening block
    double starttariff;        // yuan x 1000 per opening unit
    std::uint16_t dur;         // each following block in seconds
    std::uint16_t count;       // units per following block
    double tariff;             // yuan x 1000 per following unit
    std::uint8_t type;         // 1 local-call charging, 0 traffic charging
};

// One rule: the formula that prices a call group.
struct _RULE_DATA {
    std::int16_t group_no;
    std::int16_t formulaid;
};

// Record encoders; each writes exactly its layout's size into out. False only on a layout fault.
bool EncodeTariffRecord(const _TARIFF_DATA& record, unsigned char* out);
bool EncodeFormulaRecord(const _FORMULA_DATA& record, unsigned char* out);
bool EncodeRuleRecord(const _RULE_DATA& record, unsigned char* out);

// Record decoders; each reads exactly its layout's size from data.
_TARIFF_DATA DecodeTariffRecord(const unsigned char* data);
_FORMULA_DATA DecodeFormulaRecord(const unsigned char* data);
_RULE_DATA DecodeRuleRecord(const unsigned char* data);

// Records built from the column texts of one table row, in the tables' column order. A null
// column (SQL NULL) reads as an empty text.
_TARIFF_DATA TariffRecordFromRow(const char* user_no, const char* group_no, const char* rate,
                                 const char* address);
_FORMULA_DATA FormulaRecordFromRow(const char* const columns[8]);
_RULE_DATA RuleRecordFromRow(const char* group_no, const char* formulaid);

// The call group of a code such as "TH015": the three characters after the first two read as a
// decimal number; -1 when the code is empty.
std::int16_t GroupNumberFromCode(const char* code);
// A whole number from a column: trailing blanks, CR and LF removed, then leading digits as atol
// reads them (0 when there are none).
long ColumnNumber(const char* text);
// A price from a column, in yuan x 1000.
double ColumnMoney(const char* text);
// The text cut to at most maxBytes bytes without splitting a UTF-8 character.
std::string_view CutText(std::string_view text, std::size_t maxBytes);
