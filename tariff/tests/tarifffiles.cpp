/*
 * Builds tariff, formula and rule records from text columns, in the form a database row would give
 * them, and writes them as binary data files. Formula and Rule turn their integers into text first
 * so that every record goes through the row parsers. WriteRecords packs each record into a
 * fixed-width buffer with its encoder and writes the buffers back to back.
 */
#include "tariff/tests/tarifffiles.h"

#include "testsupport/testsupport.h"

#include <string>

namespace tarifftest {

_TARIFF_DATA Prefix(const char* user_no, const char* group_no, const char* rate, const char* address) {
    return TariffRecordFromRow(user_no, group_no, rate, address);
}

_FORMULA_DATA Formula(int formulaid, int startdur, int startcount, const char* starttariff, int dur,
                      int count, const char* tariff, int type) {
    // Integers become text so the record is parsed exactly like a row read from the table; the two
    // prices are passed on as given.
    const std::string texts[8] = {std::to_string(formulaid),
                                  std::to_string(startdur),
                                  std::to_string(startcount),
                                  starttariff,
                                  std::to_string(dur),
                                  std::to_string(count),
                                  tariff,
                                  std::to_string(type)};
    // columns points into texts, which stays alive until FormulaRecordFromRow returns.
    const char* columns[8];
    for (int i = 0; i < 8; ++i) columns[i] = texts[i].c_str();
    return FormulaRecordFromRow(columns);
}

_RULE_DATA Rule(const char* group_no, int formulaid) {
    return RuleRecordFromRow(group_no, std::to_string(formulaid).c_str());
}

namespace {

// There is no header, so the file length is Size times the record count, and an empty vector
// writes an empty file.
template <class Record, std::size_t Size>
void WriteRecords(const std::string& path, const std::vector<Record>& records,
                  bool (*encode)(const Record&, unsigned char*)) {
    std::string bytes;
    unsigned char record[Size];
    for (const Record& r : records) {
        encode(r, record);
        bytes.append(reinterpret_cast<const char*>(record), Size);
    }
    testsupport::WriteFile(path, bytes);
}

}  // namespace

void WriteTariffFile(const std::string& path, const std::vector<_TARIFF_DATA>& records) {
    WriteRecords<_TARIFF_DATA, tariff_layout::kSize>(path, records, EncodeTariffRecord);
}

void WriteFormulaFile(const std::string& path, const std::vector<_FORMULA_DATA>& records) {
    WriteRecords<_FORMULA_DATA, formula_layout::kSize>(path, records, EncodeFormulaRecord);
}

void WriteRuleFile(const std::string& path, const std::vector<_RULE_DATA>& records) {
    WriteRecords<_RULE_DATA, rule_layout::kSize>(path, records, EncodeRuleRecord);
}

// Each path is the folder plus "/name", so a folder already ending in '/', as EngineOverFiles
// passes it, gives a doubled slash, which POSIX paths treat as one.
void WriteDataFiles(const std::string& folder, const std::vector<_TARIFF_DATA>& prefixes,
                    const std::vector<_FORMULA_DATA>& formulas, const std::vector<_RULE_DATA>& rules) {
    WriteTariffFile(folder + "/USR_CGRP.DAT", prefixes);
    WriteFormulaFile(folder + "/FORMULA.DAT", formulas);
    WriteRuleFile(folder + "/RULE.DAT", rules);
}

}  // namespace tarifftest
