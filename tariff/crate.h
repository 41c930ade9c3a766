#pragma once

#include "common/cqx_debug.h"
#include "frames/callticket.h"
#include "tariff/ctarifftables.h"
#include "tariff/filelink.h"
#include "tariff/tariffreload.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDatabase;
class QueryParam;
struct database_param;

// The tariff engine. At construction it exports the shop's tariff tables (tbl_cgrp, tbl_formula,
// tbl_rule) into the data files USR_CGRP.DAT, FORMULA.DAT and RULE.DAT of its data folder, reads
// them back into memory with a prefix tree over the callee prefixes and a second tree over the
// call groups of the rules, and from then on rates calls from memory alone.
//
// The tables and trees live in one immutable set (CTariffTables) that the engine holds through a
// shared pointer. Reload builds a complete new set beside it on the caller's thread and puts it
// in place with one atomic store; a rating takes the set in use as it begins, so it never sees
// half of each. A caller that must keep rating one call by the prices it started with holds the
// set (Tables) and rates with it. Every rating keeps its working records on its own stack, so
// the listener thread and the GUI thread may rate at the same time, also during a reload.
class CRate : public CQXChecked<CRate> {
public:
    using Tables = std::shared_ptr<const CTariffTables>;
    static constexpr int kFormulaSlots = CTariffTables::kFormulaSlots;
    static constexpr std::uint8_t kMaxKeyLength = CTariffTables::kMaxKeyLength;
    static constexpr std::uint32_t kDefaultBaseFee = 30;
    static constexpr int kMaxCalledGroup = 999;
    static constexpr int kDefaultCallGroup = 2;  // TH002, given to calls rated by default

    using WorkRecords = TariffWorkRecords;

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

    // dataFolder: where the exported tariff files live ("<program folder>/data/" for the
    // program); db: the shop's database; baseFee: fen a minute when no tariff prices a call.
    CRate(const std::string& dataFolder, const database_param& db, std::uint32_t baseFee);
    ~CRate();
    CRate(const CRate&) = delete;
    CRate& operator=(const CRate&) = delete;

    // Exports; 1 when every row was written, 0 on failure (the previous file is then kept).
    int Recreate_usrcgrp_data();
    int Recreate_formula_data();
    int Recreate_rule_data();

    // Loads from the data files into the tables in use; 1 on success (also for a missing or
    // empty file), 0 on a fatal load error. For the start and for tests: they change the tables
    // in place, so while calls are rated only Reload may change them.
    int CreateTariffTableIndex();
    int CreateRuleTableIndex();
    int LoadFormulaTable();

    // Exports the three tables anew and loads them into a new set, then switches every rating
    // that begins afterwards to it. Blocks the caller for the whole work (run it on a thread of
    // its own); ratings on other threads go on meanwhile. When the database cannot be read, a
    // file cannot be written or a load fails, the tables in use stay and the result says why.
    // One reload at a time; a second caller waits for the first.
    TariffReloadResult Reload();
    // Frees replaced table sets that no call holds any longer. Replaced sets are never freed by
    // a rating thread: freeing tens of megabytes takes long enough to stall it.
    void CollectRetired();
    // Table sets replaced but not yet freed.
    std::size_t RetiredCount() const;

    // The set in use now.
    Tables CurrentTables() const { return m_pTables.load(); }

    // Lookups into the caller's working records from the tables in use; 1 on a hit, else 0.
    int ScanTariffTableIndex(const char* key, WorkRecords& work) const;
    int ScanRuleTableIndex(std::int16_t group, WorkRecords& work) const;
    int ScanFormulaTable(int formulaId, WorkRecords& work) const;

    // Prices a call: 1 when a prefix with a usable group was found, 0 when the default rate was
    // used. in and out may be the same ticket. Without tables, by the set in use.
    int SortingBDR(const CallTicket& in, CallTicket& out, RatingDetail* detail = nullptr) const;
    // noteDefault false leaves out the daily-log line of a call rated by default (a call rated
    // again every second, which says so once).
    int SortingBDR(const CTariffTables& tables, const CallTicket& in, CallTicket& out,
                   RatingDetail* detail = nullptr, bool noteDefault = true) const;

    static FormulaFee CalcFormulaFee(const _FORMULA_DATA& formula, std::uint32_t opening,
                                     std::uint32_t remaining);

    std::uint32_t BaseFee() const { return Base_Fee; }
    const std::string& DataFolder() const { return m_szDataPath; }
    // True when the database was reached at start and the files were exported from it.
    bool Connected() const { return m_pdb != nullptr; }
    // True when the database was reached but a data file could not be made anew from it; that
    // file's table was left empty rather than loaded from an older export.
    bool ExportFailed() const { return m_bExportFailed; }
    std::size_t TariffCount() const { return m_pTables.load()->TariffCount(); }
    std::size_t RuleCount() const { return m_pTables.load()->RuleCount(); }
    // The trees of the set in use; valid while that set is (until a reload and CollectRetired).
    const IndexTree* TariffIndex() const { return m_pTables.load()->TariffIndex(); }
    const IndexTree* RuleIndex() const { return m_pTables.load()->RuleIndex(); }
    // Bytes held by the loaded tables and trees.
    std::size_t TableBytes() const { return m_pTables.load()->TableBytes(); }

    static std::string RuleKey(std::int16_t group) { return CTariffTables::RuleKey(group); }

private:
    void Prepare();
    void Start();
    void ReportStaleFile(const char* fileName);
    // The set the start-time loads fill; only the start and tests reach it.
    CTariffTables& StartTables() const { return const_cast<CTariffTables&>(*m_pTables.load()); }
    void DefaultRating(const CallTicket& in, CallTicket& out) const;
    int ExportTable(const char* table, const std::string& path, std::size_t columns, std::size_t recordSize,
                    bool (*encode)(const char* const* row, unsigned char* out), std::string* error = nullptr);
    // The three tables into the given files, stopping at the first failure; 1 when all are written.
    int ExportTariffFiles(const std::string& tariffs, const std::string& formulas, const std::string& rules,
                          std::string& error);
    bool ReloadConnection(std::string& reason);

    std::atomic<Tables> m_pTables;
    mutable std::mutex m_retiredLock;
    std::vector<Tables> m_retired;  // guarded by m_retiredLock
    std::mutex m_reloadLock;        // one export at a time; it owns m_pdb and m_pfilelink then
    std::string m_szDataPath;
    std::unique_ptr<filelink> m_pfilelink;
    std::unique_ptr<CDatabase> m_pdb;
    std::uint32_t Base_Fee = kDefaultBaseFee;
    bool m_bExportFailed = false;
    std::unique_ptr<database_param> m_pDbParam;
    std::unique_ptr<QueryParam> m_pData_Param;  // its table name names the table being exported
};
