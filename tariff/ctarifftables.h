#pragma once

#include "common/cqx_debug.h"
#include "tariff/filelink.h"
#include "tariff/indextree.h"
#include "tariff/tablememory.h"
#include "tariff/tariffrecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The records a lookup copies out: the prefix record, the rule and the formula of one call.
struct TariffWorkRecords {
    _TARIFF_DATA m_ptariff_data{};
    _RULE_DATA m_pRule_data{};
    _FORMULA_DATA m_pFormula_data{};
};

// One complete set of the shop's tariffs in memory: the prefix records with their tree, the
// rules with theirs, and the 255 formula slots. A set is filled once from the data files and
// then only read, so a call can go on being rated by the set it started with while the engine
// has already switched to a newer one.
class CTariffTables : public CQXChecked<CTariffTables> {
public:
    static constexpr int kFormulaSlots = 255;
    static constexpr std::uint8_t kMaxKeyLength = 24;

    CTariffTables();
    ~CTariffTables();
    CTariffTables(const CTariffTables&) = delete;
    CTariffTables& operator=(const CTariffTables&) = delete;

    // Loads from a data file, replacing what the set held of that table. 1 on success (also for
    // a missing or empty file), 0 on a fatal load error (no memory, a read error); error, when
    // given, gets the reason of a 0 (the text of the log line written). A row that cannot be
    // indexed (a prefix the tree cannot hold whole, a second row of a prefix or a group) is left
    // out with a level-2 log line and the load goes on.
    int CreateTariffTableIndex(const std::string& path, filelink& files, std::string* error = nullptr);
    int CreateRuleTableIndex(const std::string& path, filelink& files, std::string* error = nullptr);
    int LoadFormulaTable(const std::string& path, filelink& files);

    // Empties one table, as when its data file could not be made.
    void ClearTariffs();
    void ClearRules();
    void ClearFormulas();

    // Lookups into the caller's working records; 1 on a hit, else 0.
    int ScanTariffTableIndex(const char* key, TariffWorkRecords& work) const;
    int ScanRuleTableIndex(std::int16_t group, TariffWorkRecords& work) const;
    int ScanFormulaTable(int formulaId, TariffWorkRecords& work) const;

    std::size_t TariffCount() const { return m_pTariffTable.size(); }
    std::size_t RuleCount() const { return m_pRuleTable.size(); }
    const IndexTree* TariffIndex() const { return m_pTariffTableIndex.get(); }
    const IndexTree* RuleIndex() const { return m_pRuleTableIndex.get(); }
    // Bytes held by the tables and trees.
    std::size_t TableBytes() const;

    // The rule tree's key of a group: "%03d" of it as unsigned 16-bit.
    static std::string RuleKey(std::int16_t group);
    // "%03d" of value into out (room for five digits and a NUL covers every 16-bit value).
    static void FormatGroup(char* out, unsigned value);

private:
    std::unique_ptr<IndexTree> m_pTariffTableIndex;
    TableArray<_TARIFF_DATA> m_pTariffTable;
    _FORMULA_DATA m_Formula[kFormulaSlots];
    std::unique_ptr<IndexTree> m_pRuleTableIndex;
    TableArray<_RULE_DATA> m_pRuleTable;
};
