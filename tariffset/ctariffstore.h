#pragma once

#include "store/paramcode.h"

#include <string>
#include <vector>

class CDBOper;

// What a shop that follows its chain's tariff is told when it tries to change it.
inline constexpr const char* kChainTariffText = "本店使用连锁总部统一发布的资费, 资费只能在总部修改";

// The entry of the tariff editor that an operation wants corrected.
enum class TariffField {
    kNone,
    kCallTypeCode,
    kCallTypeName,
    kAreaCode,
    kCallType,
    kRate,
    kAddress,
    kFormulaID,
    kStartDur,
    kStartCount,
    kStartTariff,
    kDur,
    kCount,
    kTariff,
    kCallTypeR,
    kFormulaIDR,
    kMobile,
    kMobileAddr,
};

struct TariffOutcome {
    bool done = false;
    TariffField focus = TariffField::kNone;  // when refused: the entry to correct
};

struct CalledGrpRow {
    std::string user_no, group_no, rate, address, param_name;
};
struct FormulaRow {
    std::string formulaid, startdur, startcount, starttariff, dur, count, tariff;
    bool local = true;  // type 1 "市话计费", else "流量计费"
};
struct RuleRow {
    std::string group_no, formulaid, param_name;
};
struct MobileRow {
    std::string mobilehlr, city;
};

// The prefix query: each ticked condition with its text as typed.
struct PrefixQuery {
    bool byPrefix = false, byCallType = false, byRate = false, byAddress = false;
    std::string prefix, callType, rate, address;  // callType: the name shown
};

// The mobile segments chosen by the last mobile query. It travels as values and is turned into
// a condition where it runs, so no text of it becomes statement text unescaped.
struct MobileFilter {
    bool bySegment = false, byCity = false;
    std::string segment, city;

    bool Empty() const { return !bySegment && !byCity; }
    bool operator==(const MobileFilter&) const = default;
};

// The condition the filter stands for ("where ..."), its values escaped; empty for an empty
// filter, which no caller may run a change with.
std::string MobileWhere(const MobileFilter& filter);

// The tariff editor without its widgets: the call types, callee prefixes, charging formulas and
// rules, and the read-only mobile segments, with the checks and texts the owner sees. Every
// statement's result is examined: a change the server refuses shows the operation's failure text
// and does not count as a change, so the restart reminder only follows real changes.
class CTariffStore {
public:
    // Prefix change modes of the batch change.
    enum PrefixMode { kByPrefix = 1, kByCallType = 2, kByRate = 3, kByAddress = 4 };

    struct FormulaInput {
        std::string id, startDur, startCount, startTariff, dur, count, tariff;
        bool local = true;
    };

    // operRight: the rights code of the operator logged in (the cashier profile changes nothing).
    CTariffStore(CDBOper& db, std::string operRight);

    // Loading (each shows its failure text and leaves its list empty).
    bool LoadCallTypes();
    bool LoadFormulas();
    bool LoadRules();
    const ParamCodeList& CallTypes() const { return callTypes_; }
    const std::vector<FormulaRow>& Formulas() const { return formulas_; }
    const std::vector<RuleRow>& Rules() const { return rules_; }
    // Code of the call type with that name, empty for none.
    std::string CodeOf(const std::string& name) const;

    TariffOutcome AddCallType(const std::string& code, const std::string& name);
    TariffOutcome ModifyCallType(const std::string& code, const std::string& name);
    TariffOutcome DeleteCallType(const std::string& code);

    // Runs the query and keeps it as the prefix list's current query.
    TariffOutcome QueryPrefixes(const PrefixQuery& query);
    TariffOutcome AddPrefix(const std::string& prefix, const std::string& callType, const std::string& rate,
                            const std::string& address);
    TariffOutcome ModifyPrefix(int mode, const std::string& prefix, const std::string& callType,
                               const std::string& rate, const std::string& address);
    // Asks for confirmation first.
    TariffOutcome DeletePrefix(const std::string& prefix);
    const std::vector<CalledGrpRow>& Prefixes() const { return prefixes_; }

    TariffOutcome AddFormula(const FormulaInput& input);
    TariffOutcome ModifyFormula(const FormulaInput& input);
    TariffOutcome DeleteFormula(const std::string& id);

    TariffOutcome AddRule(const std::string& callType, const std::string& formulaId);
    TariffOutcome ModifyRule(const std::string& callType, const std::string& formulaId);
    TariffOutcome DeleteRule(const std::string& callType);

    TariffOutcome QueryMobile(const MobileFilter& filter);
    const std::vector<MobileRow>& Mobiles() const { return mobiles_; }
    // The filter of the last mobile query that went through.
    const MobileFilter& LastMobileFilter() const { return mobileFilter_; }

    // An add or modify (or an import) was stored since the editor opened.
    bool Changed() const { return changed_; }
    void MarkChanged() { changed_ = true; }
    // The changes so far are in use (the engine switched to them): no restart is due for them.
    void ClearChanged() { changed_ = false; }

    // The shop prices calls by its chain's tariff, which only the head office edits: every change
    // is refused with kChainTariffText.
    void SetFollowsChain(bool follows) { followsChain_ = follows; }
    bool FollowsChain() const { return followsChain_; }
    // Whether the operator may change the tariff here; shows why not.
    bool MayChange() const;

private:
    static constexpr const char* kBaseQuery =
        "select a.user_no,a.group_no,a.rate,a.address,b.param_name from tbl_cgrp a,tbl_param_code b "
        "where a.group_no=b.param_code and b.param_code like 'TH%' ";

    TariffOutcome Refuse(const char* text, TariffField field) const;
    TariffOutcome Info(const char* text, TariffField field) const;
    // Runs a changing statement; on failure shows failText.
    bool Run(const std::string& statement, const char* failText);
    // Runs the prefix query kBaseQuery + where and keeps it as current.
    bool RunPrefixQuery(const std::string& where);
    // The formula checks add and modify share, after the ID's.
    TariffOutcome CheckFormulaValues(const FormulaInput& input) const;
    std::string Quoted(const std::string& text);

    CDBOper& db_;
    std::string operRight_;
    ParamCodeList callTypes_;
    std::vector<FormulaRow> formulas_;
    std::vector<RuleRow> rules_;
    std::vector<CalledGrpRow> prefixes_;
    std::vector<MobileRow> mobiles_;
    MobileFilter mobileFilter_;
    std::string currentWhere_;  // conditions of the prefix list's current query, escaped
    bool changed_ = false;
    bool followsChain_ = false;
};
