// Charging formulas.
#include "tariffset/ctariffstore.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "tariffset/tarifftext.h"

using tarifftext::IsPlainDecimal;
using tarifftext::Trimmed;
using tarifftext::WholeNumber;

namespace {

// The tariff files keep durations and counts in 16 bits: 70000 would become 4464 there.
constexpr long kMax16 = 65535;

// Trimmed copies of FormulaInput's text fields; the local flag is read from the input itself.
struct Values {
    std::string id, startDur, startCount, startTariff, dur, count, tariff;
};

Values TrimmedValues(const CTariffStore::FormulaInput& input) {
    return {Trimmed(input.id),          Trimmed(input.startDur), Trimmed(input.startCount),
            Trimmed(input.startTariff), Trimmed(input.dur),      Trimmed(input.count),
            Trimmed(input.tariff)};
}

}  // namespace

// The six checks run in table order and stop at the first failure, which decides the message and
// focus the user sees. For example, an empty start duration together with a bad tariff reports
// only the empty start duration.
TariffOutcome CTariffStore::CheckFormulaValues(const FormulaInput& input) const {
    const Values v = TrimmedValues(input);
    // The text members refer into v, which lives until the function returns.
    const struct {
        const std::string& text;
        const char* empty;
        const char* bad;
        bool money;
        TariffField field;
    } checks[] = {
        {v.startDur, "起始时长不能为空", "起始时长范围为0～65535", false, TariffField::kStartDur},
        {v.startCount, "起始次数不能为空", "起始次数范围为0～65535", false, TariffField::kStartCount},
        {v.startTariff, "起始费率不能为空", "费率为非法浮点数", true, TariffField::kStartTariff},
        {v.dur, "正常时长不能为空", "正常时长范围为0～65535", false, TariffField::kDur},
        {v.count, "正常次数不能为空", "正常次数范围为0～65535", false, TariffField::kCount},
        {v.tariff, "正常费率不能为空", "费率为非法浮点数", true, TariffField::kTariff},
    };
    for (const auto& check : checks) {
        if (check.text.empty()) return Refuse(check.empty, check.field);
        const bool good =
            check.money ? IsPlainDecimal(check.text) : WholeNumber(check.text, kMax16).has_value();
        if (!good) return Refuse(check.bad, check.field);
    }
    return {true, TariffField::kNone};
}

// The order is ID empty, ID range, existing ID, the shared value checks, then the right.
TariffOutcome CTariffStore::AddFormula(const FormulaInput& input) {
    TraceMsg(1, "Begin TFrmTariffSet::AddFormula");
    const Values v = TrimmedValues(input);
    if (v.id.empty()) return Refuse("公式ID不能为空", TariffField::kFormulaID);
    const auto id = WholeNumber(v.id, 254);
    if (!id) return Refuse("公式ID范围为0～254", TariffField::kFormulaID);
    // The lookup uses the parsed ID, so "007" and "7" count as the same formula.
    if (db_.Query("select formulaid from tbl_formula where formulaid=" + std::to_string(*id)) != 1) {
        ShowError("增加计费公式失败");
        return {};
    }
    if (db_.NumRows() > 0) return Refuse("公式ID已经存在", TariffField::kFormulaID);
    if (TariffOutcome checked = CheckFormulaValues(input); !checked.done) return checked;
    if (!MayChange()) return {};
    // Whole numbers go in as read, so "007" is stored as 7.
    const bool stored =
        Run("insert tbl_formula(formulaid,startdur,startcount,starttariff,dur,count,tariff,type) values (" +
                std::to_string(*id) + "," + std::to_string(*WholeNumber(v.startDur, kMax16)) + "," +
                std::to_string(*WholeNumber(v.startCount, kMax16)) + "," + v.startTariff + "," +
                std::to_string(*WholeNumber(v.dur, kMax16)) + "," +
                std::to_string(*WholeNumber(v.count, kMax16)) + "," + v.tariff + "," +
                (input.local ? "1" : "0") + ")",
            "增加计费公式失败");
    LoadFormulas();
    if (stored) changed_ = true;
    return {stored, TariffField::kNone};
}

// Unlike AddFormula, there is no lookup: an ID with no formula row passes every check and updates
// nothing.
TariffOutcome CTariffStore::ModifyFormula(const FormulaInput& input) {
    TraceMsg(1, "Begin TFrmTariffSet::ModifyFormula");
    const Values v = TrimmedValues(input);
    if (v.id.empty()) return Refuse("公式ID不能为空", TariffField::kFormulaID);
    const auto id = WholeNumber(v.id, 254);
    if (!id) return Refuse("公式ID范围为0～254", TariffField::kFormulaID);
    if (TariffOutcome checked = CheckFormulaValues(input); !checked.done) return checked;
    if (!MayChange()) return {};
    const bool stored =
        Run("update tbl_formula set startdur=" + std::to_string(*WholeNumber(v.startDur, kMax16)) +
                ",startcount=" + std::to_string(*WholeNumber(v.startCount, kMax16)) +
                ",starttariff=" + v.startTariff + ",dur= " + std::to_string(*WholeNumber(v.dur, kMax16)) +
                ",count=" + std::to_string(*WholeNumber(v.count, kMax16)) + ",tariff=" + v.tariff +
                ",type=" + (input.local ? "1" : "0") + " where formulaid=" + std::to_string(*id),
            "修改计费公式失败");
    LoadFormulas();
    if (stored) changed_ = true;
    return {stored, TariffField::kNone};
}

// Any text that is not an ID in range, empty included, is treated as nothing selected. A delete
// does not set changed_.
TariffOutcome CTariffStore::DeleteFormula(const std::string& idText) {
    TraceMsg(1, "Begin TFrmTariffSet::DeleteFormula");
    const std::string text = Trimmed(idText);
    const auto id = WholeNumber(text, 254);
    if (!id) return Info("请先选择要删除的记录!", TariffField::kNone);
    if (!MayChange()) return {};
    const bool stored =
        Run("delete from tbl_formula where formulaid=" + std::to_string(*id), "删除计费公式失败");
    LoadFormulas();
    return {stored, TariffField::kNone};
}
