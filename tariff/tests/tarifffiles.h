#pragma once

#include "tariff/tariffrecords.h"

#include <string>
#include <vector>

// Data files written by hand for the tests, through the same encoders the export uses.
namespace tarifftest {

// A prefix record as the export builds it from a tbl_cgrp row (prices in yuan).
_TARIFF_DATA Prefix(const char* user_no, const char* group_no, const char* rate, const char* address = "");
// A formula record as the export builds it from a tbl_formula row.
_FORMULA_DATA Formula(int formulaid, int startdur, int startcount, const char* starttariff, int dur,
                      int count, const char* tariff, int type);
_RULE_DATA Rule(const char* group_no, int formulaid);

void WriteTariffFile(const std::string& path, const std::vector<_TARIFF_DATA>& records);
void WriteFormulaFile(const std::string& path, const std::vector<_FORMULA_DATA>& records);
void WriteRuleFile(const std::string& path, const std::vector<_RULE_DATA>& records);

// Writes all three files into folder (which must exist).
void WriteDataFiles(const std::string& folder, const std::vector<_TARIFF_DATA>& prefixes,
                    const std::vector<_FORMULA_DATA>& formulas, const std::vector<_RULE_DATA>& rules);

}  // namespace tarifftest
