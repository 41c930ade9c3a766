#pragma once

#include "callticket.h"
#include "cqx_debug.h"
#include "filelink.h"
#include "indextree.h"
#include "tablememory.h"
#include "tariffrecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CDatabase;
class QueryParam;
struct database_param;

// The tariff engine. At construction it exports the shop's tariff tables (tbl_cgrp, tbl_formula,
// tbl_rule) into the data files USR_CGRP.DAT, FORMULA.DAT and RULE.DAT of its data folder, reads
// them back into memory with a prefix tree over the callee prefixes and a second tree over the
// call groups of the rules, and from then on rates calls from memory alone.
//
// After construction the tables and trees are only read. Every rating keeps its working records
// on its own stack, so the listener thread and the GUI thread may rate at the same time.
class CRate : public CQXChecked<CRate> {
public:
    static constexpr int kFormulaSlots = 255;
    static constexpr std::uint8_t kMaxKeyLength = 24;
    static constexpr std::uint32_t kDefaultBaseFee = 30;
    static constexpr int kMaxCalledGroup = 999;
    static constexpr int kDefaultCallGroup = 2;  // TH002, given to calls rated by default

    // The records a lookup copies out: the prefix record, the rule and the formula of one call.
    struct WorkRecords {
        _TARIFF_DATA m_ptariff_data{};
        _RULE_DATA m_pRule_data{};
        _FORMULA_DATA m_pFormula_data{};
    };

    // What CalcFormulaFee gives.
    struct FormulaFee {
        double rate = 0.0;          // fen per unit of the last block charged
        double fee = 0.0;           // whole fen
        std::uint32_t counter = 0;  // units
    };

    // How a call was rated, for callers that explain it.
    enum class RatingPath {
        Formula,          // prefix, rule and formula found
        PerMinute,        // prefix found, its group has no rule or the rule's formula is missing
        DefaultNoPrefix,  // no prefix matched the called number
        DefaultGroup,     // the prefix's call group is empty or above 999
    };
    struct RatingDetail {
        RatingPath path = RatingPath::DefaultNoPrefix;
        int group = -1;      // call group of the prefix record (unsigned 16-bit), or -1
        int formulaId = -1;  // formula the group's rule names (also when it is missing), or -1
        std::string prefix;  // the prefix that matched
    };

    // The program's start: the default rate and the connection values come from the settings
    // store, the data files live in "<program folder>/data/".
    CRate();
    // The same start with explicit values: dataFolder ends in '/'.
    CRate(const std::string& dataFolder, const database_param& db, std::uint32_t baseFee);
    ~CRate();
    CRate(const CRate&) = delete;
    CRate& operator=(const CRate&) = delete;

    // Settings readers used by the program's start.
    void ReadDefauleRate();
    void readdbconfig();

    // Exports; 1 when every row was written, 0 on failure (the previous file is then kept).
    int Recreate_usrcgrp_data();
    int Recreate_formula_data();
    int Recreate_rule_data();

    // Loads; 1 on success (also for a missing or empty file), 0 on a fatal load error.
    int CreateTariffTableIndex();
    int CreateRuleTableIndex();
    int LoadFormulaTable();

    // Lookups into the caller's working records; 1 on a hit, else 0.
    int ScanTariffTableIndex(const char* key, WorkRecords& work) const;
    int ScanRuleTableIndex(std::int16_t group, WorkRecords& work) const;
    int ScanFormulaTable(int formulaId, WorkRecords& work) const;

    // Prices a call: 1 when a prefix with a usable group was found, 0 when the default rate was
    // used. in and out may be the same ticket.
    int SortingBDR(const CallTicket& in, CallTicket& out, RatingDetail* detail = nullptr) const;

    static FormulaFee CalcFormulaFee(const _FORMULA_DATA& formula, std::uint32_t opening,
                                     std::uint32_t remaining);

    std::uint32_t BaseFee() const { return Base_Fee; }
    const std::string& DataFolder() const { return m_szDataPath; }
    // True when the database was reached at start and the files were exported from it.
    bool Connected() const { return m_pdb != nullptr; }
    // True when the database was reached but a data file could not be made anew from it; that
    // file's table was left empty rather than loaded from an older export.
    bool ExportFailed() const { return m_bExportFailed; }
    std::size_t TariffCount() const { return m_pTariffTable.size(); }
    std::size_t RuleCount() const { return m_pRuleTable.size(); }
    const IndexTree* TariffIndex() const { return m_pTariffTableIndex.get(); }
    const IndexTree* RuleIndex() const { return m_pRuleTableIndex.get(); }
    // Bytes held by the loaded tables and trees.
    std::size_t TableBytes() const;

    static std::string RuleKey(std::int16_t group);

private:
    void Prepare();
    void Start();
    void ReportStaleFile(const char* fileName);
    void DefaultRating(const CallTicket& in, CallTicket& out) const;
    int ExportTable(const char* table, const char* fileName, std::size_t columns, std::size_t recordSize,
                    bool (*encode)(const char* const* row, unsigned char* out));

    std::unique_ptr<IndexTree> m_pTariffTableIndex;
    TableArray<_TARIFF_DATA> m_pTariffTable;
    _FORMULA_DATA m_Formula[kFormulaSlots];
    std::unique_ptr<IndexTree> m_pRuleTableIndex;
    TableArray<_RULE_DATA> m_pRuleTable;
    std::string m_szDataPath;
    std::unique_ptr<filelink> m_pfilelink;
    std::unique_ptr<CDatabase> m_pdb;
    std::uint32_t Base_Fee = kDefaultBaseFee;
    bool m_bExportFailed = false;
    std::unique_ptr<database_param> m_pDbParam;
    std::unique_ptr<QueryParam> m_pData_Param;  // its table name names the table being exported
};
