/*
 * Moves tariff data between three forms: the column texts of a table row, the in-memory structs,
 * and the packed file records. The FromRow functions parse columns into structs, trimming text,
 * reading group codes and turning prices into mills. The Encode functions write a struct through
 * RecordWriter and the Decode functions read it back through RecordReader, each in its layout's
 * field order, which both sides must keep in step.
 */
#include "tariff/tariffrecords.h"

#include "tariff/recordreader.h"
#include "tariff/recordwriter.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

std::string_view ColumnText(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

std::string_view TrimRight(std::string_view text) {
    // Trims only the right end: "TH015 \r\n" becomes "TH015", and leading blanks stay.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Copies text into a fixed field, cut to the field's width less its NUL, zero-filling the rest.
template <std::size_t N>
void FillField(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    // strnlen is bounded by N, so a field with no NUL yields all N bytes instead of running past
    // it.
    return std::string_view(field, strnlen(field, N));
}

}  // namespace

bool EncodeTariffRecord(const _TARIFF_DATA& record, unsigned char* out) {
    RecordWriter w(out, tariff_layout::kSize);
    w.PutText(FieldText(record.user_no), tariff_layout::kUserNoWidth);
    w.PutI16(record.group_no);
    w.PutDouble(record.rate);
    w.PutI32(record.reserved);
    w.PutText(FieldText(record.address), tariff_layout::kAddressWidth);
    // True only when the field widths sum to the layout size, 25 + 2 + 8 + 4 + 40 = 79.
    return w.Complete();
}

bool EncodeFormulaRecord(const _FORMULA_DATA& record, unsigned char* out) {
    RecordWriter w(out, formula_layout::kSize);
    w.PutI16(record.formulaid);
    w.PutU16(record.startdur);
    w.PutU16(record.startcount);
    w.PutDouble(record.starttariff);
    w.PutU16(record.dur);
    w.PutU16(record.count);
    w.PutDouble(record.tariff);
    w.PutU8(record.type);
    return w.Complete();
}

bool EncodeRuleRecord(const _RULE_DATA& record, unsigned char* out) {
    RecordWriter w(out, rule_layout::kSize);
    w.PutI16(record.group_no);
    w.PutI16(record.formulaid);
    return w.Complete();
}

_TARIFF_DATA DecodeTariffRecord(const unsigned char* data) {
    RecordReader r(data, tariff_layout::kSize);
    _TARIFF_DATA record{};
    r.GetText(record.user_no, tariff_layout::kUserNoWidth);
    record.group_no = r.GetI16();
    record.rate = r.GetDouble();
    record.reserved = r.GetI32();
    r.GetText(record.address, tariff_layout::kAddressWidth);
    return record;
}

_FORMULA_DATA DecodeFormulaRecord(const unsigned char* data) {
    RecordReader r(data, formula_layout::kSize);
    _FORMULA_DATA record{};
    record.formulaid = r.GetI16();
    record.startdur = r.GetU16();
    record.startcount = r.GetU16();
    record.starttariff = r.GetDouble();
    record.dur = r.GetU16();
    record.count = r.GetU16();
    record.tariff = r.GetDouble();
    record.type = r.GetU8();
    return record;
}

_RULE_DATA DecodeRuleRecord(const unsigned char* data) {
    RecordReader r(data, rule_layout::kSize);
    _RULE_DATA record{};
    record.group_no = r.GetI16();
    record.formulaid = r.GetI16();
    return record;
}

long ColumnNumber(const char* text) {
    // The text is copied into a string because strtol needs a NUL right after the trimmed text;
    // strtol skips leading blanks, takes a sign, stops at the first non-digit ("12abc" gives 12)
    // and gives 0 for an empty column.
    std::string digits(TrimRight(ColumnText(text)));
    // strtol reads what atol reads and, unlike atol, stays defined on overflow.
    return std::strtol(digits.c_str(), nullptr, 10);
}

double ColumnMoney(const char* text) {
    if (text == nullptr) return 0.0;
    // A price the shop wrote with up to three decimals is a whole number of mills; binary
    // floating point makes 2.01 x 1000 come out as 2009.9999999999998 and 1.005 x 1000 as
    // 1004.9999999999999, a hair below a half fen that the fee would then round down. Snap such
    // values to the mill.
    const double mills = std::strtod(text, nullptr) * 1000;
    const double whole = std::nearbyint(mills);
    // A value more than 1e-6 away from a whole mill is kept as it is: "0.0125" gives 12.5.
    return std::fabs(mills - whole) < 1e-6 ? whole : mills;
}

std::int16_t GroupNumberFromCode(const char* code) {
    std::string_view text = TrimRight(ColumnText(code));
    if (text.empty()) return -1;
    // Codes of two characters or fewer read as 0; longer ones take at most three characters after
    // the first two, so "TH015" gives 15 and "TH1234" gives 123.
    std::string number(text.size() > 2 ? text.substr(2, 3) : std::string_view());
    return static_cast<std::int16_t>(std::strtol(number.c_str(), nullptr, 10));
}

std::string_view CutText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Back up over continuation bytes so the cut falls before the character they belong to.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

_TARIFF_DATA TariffRecordFromRow(const char* user_no, const char* group_no, const char* rate,
                                 const char* address) {
    _TARIFF_DATA record{};
    FillField(record.user_no, TrimRight(ColumnText(user_no)));
    record.group_no = GroupNumberFromCode(group_no);
    record.rate = ColumnMoney(rate);
    record.reserved = 0;
    // The address is cut to 39 bytes on a character boundary first, so FillField's byte cut at 39
    // never splits a character.
    FillField(record.address, CutText(ColumnText(address), kMaxAddressLength));
    return record;
}

_FORMULA_DATA FormulaRecordFromRow(const char* const columns[8]) {
    _FORMULA_DATA record{};
    record.formulaid = static_cast<std::int16_t>(ColumnNumber(columns[0]));
    // Out-of-range numbers wrap modulo 65536: -1 becomes 65535.
    record.startdur = static_cast<std::uint16_t>(ColumnNumber(columns[1]));
    record.startcount = static_cast<std::uint16_t>(ColumnNumber(columns[2]));
    record.starttariff = ColumnMoney(columns[3]);
    record.dur = static_cast<std::uint16_t>(ColumnNumber(columns[4]));
    record.count = static_cast<std::uint16_t>(ColumnNumber(columns[5]));
    record.tariff = ColumnMoney(columns[6]);
    // Any nonzero type, such as 2, becomes 1; an empty column gives 0.
    record.type = ColumnNumber(columns[7]) != 0 ? 1 : 0;
    return record;
}

_RULE_DATA RuleRecordFromRow(const char* group_no, const char* formulaid) {
    _RULE_DATA record{};
    record.group_no = GroupNumberFromCode(group_no);
    record.formulaid = static_cast<std::int16_t>(ColumnNumber(formulaid));
    return record;
}
