// Loading, call types and rules.
#include "tariffset/ctariffstore.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "tariffset/tarifftext.h"

using tarifftext::Trimmed;

namespace {

// Shown by the delete methods when the key text is empty, which is taken to mean nothing was
// selected.
constexpr const char* kSelectFirst = "请先选择要删除的记录!";

}  // namespace

CTariffStore::CTariffStore(CDBOper& db, std::string operRight) : db_(db), operRight_(std::move(operRight)) {}

// The chain check comes first, so a chain shop sees kChainTariffText whatever the operator's
// right. Only the cashier right is refused; any other code, empty included, may change.
bool CTariffStore::MayChange() const {
    if (followsChain_) {
        ShowInfo(kChainTariffText);
        return false;
    }
    if (operRight_ != tarifftext::kCashierRight) return true;
    ShowInfo("当前操作员没有修改资费的权限!");
    return false;
}

// Refuse shows an error and Info an information message; both return done false with the entry to
// focus.
TariffOutcome CTariffStore::Refuse(const char* text, TariffField field) const {
    ShowError(text);
    return {false, field};
}

TariffOutcome CTariffStore::Info(const char* text, TariffField field) const {
    ShowInfo(text);
    return {false, field};
}

// Only a result of 1 counts as success. changed_ is not touched here; each caller sets it itself.
bool CTariffStore::Run(const std::string& statement, const char* failText) {
    if (db_.Execute(statement) == 1) return true;
    ShowError(failText);
    return false;
}

// Every text value placed in a statement passes through db_.Escape and is wrapped in single quotes
// here.
std::string CTariffStore::Quoted(const std::string& text) {
    return "'" + db_.Escape(text) + "'";
}

// An exact, case-sensitive match against the loaded list, returning the first hit. If
// LoadCallTypes has not run, or failed, every name maps to the empty code.
std::string CTariffStore::CodeOf(const std::string& name) const {
    for (const ParamCode& type : callTypes_) {
        if (type.name == name) return type.code;
    }
    return {};
}

// The list is cleared before querying, so a failed query leaves it empty. Result rows are numbered
// from 1 to NumRows.
bool CTariffStore::LoadCallTypes() {
    callTypes_.clear();
    if (db_.Query("select Param_Code,Param_Name,Param_Value from tbl_param_code where param_code like 'TH%' "
                  "order by param_code") != 1) {
        ShowError("查询通话类型失败");
        return false;
    }
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        callTypes_.push_back({db_.FieldValue("Param_Code", n), db_.FieldValue("Param_Name", n),
                              db_.FieldValue("Param_Value", n)});
    }
    return true;
}

bool CTariffStore::LoadFormulas() {
    formulas_.clear();
    if (db_.Query("select formulaid,startdur,startcount,starttariff,dur,count,tariff,type from tbl_formula "
                  "order by formulaid") != 1) {
        ShowError("查询计费公式失败");
        return false;
    }
    // Only a type of "1" marks a formula local; any other value, empty included, reads as flow
    // charging.
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        formulas_.push_back({db_.FieldValue("formulaid", n), db_.FieldValue("startdur", n),
                             db_.FieldValue("startcount", n), db_.FieldValue("starttariff", n),
                             db_.FieldValue("dur", n), db_.FieldValue("count", n),
                             db_.FieldValue("tariff", n), db_.FieldValue("type", n) == "1"});
    }
    return true;
}

bool CTariffStore::LoadRules() {
    rules_.clear();
    // The join drops rules whose group_no has no TH row in tbl_param_code, so they do not show in
    // the list.
    if (db_.Query("select a.group_no,a.formulaid,b.param_name from tbl_rule a,tbl_param_code b "
                  "where a.group_no=b.param_code and b.param_code like 'TH%' order by a.group_no") != 1) {
        ShowError("查询计费规则失败");
        return false;
    }
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        rules_.push_back(
            {db_.FieldValue("group_no", n), db_.FieldValue("formulaid", n), db_.FieldValue("param_name", n)});
    }
    return true;
}

// The checks run in order: empty code, shape, digits, an existing row, empty name, right. For
// example, "TH02A" has five characters and starts with TH, but position 4 holds 'A', so the digit
// check refuses it.
TariffOutcome CTariffStore::AddCallType(const std::string& codeText, const std::string& nameText) {
    TraceMsg(1, "Begin TFrmTariffSet::AddCallType");
    const std::string code = Trimmed(codeText);
    const std::string name = Trimmed(nameText);
    if (code.empty()) return Refuse("通话类型编码不能为空", TariffField::kCallTypeCode);
    if (code.size() != 5 || code.compare(0, 2, "TH") != 0)
        return Refuse("通话类型编码必须为TH开头的5位字符串", TariffField::kCallTypeCode);
    // The rating knows a call type by the number after TH: TH02A would price its calls as TH002.
    if (code.find_first_not_of("0123456789", 2) != std::string::npos)
        return Refuse("通话类型编码必须为TH加3位数字", TariffField::kCallTypeCode);
    // A failed lookup shows its own error and returns the default outcome, done false with focus
    // kNone.
    if (db_.Query("select param_code from tbl_param_code where param_code=" + Quoted(code)) != 1) {
        ShowError("增加通话类型失败");
        return {};
    }
    if (db_.NumRows() > 0) return Refuse("该通话类型编码已经存在", TariffField::kCallTypeCode);
    if (name.empty()) return Refuse("通话类型不能为空", TariffField::kCallTypeName);
    // The right is checked only after the input is valid, so a cashier sees input errors first.
    if (!MayChange()) return {};
    const bool stored = Run("insert tbl_param_code(param_code,param_name,param_value) values (" +
                                Quoted(code) + "," + Quoted(name) + ",'')",
                            "增加通话类型失败");
    // The list is reloaded whether or not the insert worked, keeping it in step with the table;
    // only success marks a change.
    LoadCallTypes();
    if (stored) changed_ = true;
    return {stored, TariffField::kNone};
}

// The code's shape is not checked here. The "like 'TH%'" limit keeps the update off parameter rows
// that are not call types.
TariffOutcome CTariffStore::ModifyCallType(const std::string& codeText, const std::string& nameText) {
    TraceMsg(1, "Begin TFrmTariffSet::ModifyCallType");
    const std::string code = Trimmed(codeText);
    const std::string name = Trimmed(nameText);
    if (code.empty()) return Refuse("通话类型编码不能为空", TariffField::kCallTypeCode);
    if (name.empty()) return Refuse("通话类型不能为空", TariffField::kCallTypeName);
    if (!MayChange()) return {};
    const bool stored = Run("update tbl_param_code set param_name=" + Quoted(name) +
                                " where param_code=" + Quoted(code) + " and param_code like 'TH%'",
                            "修改通话类型失败");
    LoadCallTypes();
    if (stored) changed_ = true;
    return {stored, TariffField::kNone};
}

// Deleting does not set changed_, so the restart reminder follows only adds and modifies.
TariffOutcome CTariffStore::DeleteCallType(const std::string& codeText) {
    TraceMsg(1, "Begin TFrmTariffSet::DeleteCallType");
    const std::string code = Trimmed(codeText);
    if (code.empty()) return Info(kSelectFirst, TariffField::kNone);
    if (!MayChange()) return {};
    // By its code, and only among the call types: another parameter row may carry the same name.
    const bool stored =
        Run("delete from tbl_param_code where param_code=" + Quoted(code) + " and param_code like 'TH%'",
            "删除通话类型失败");
    LoadCallTypes();
    return {stored, TariffField::kNone};
}

// callTypeText is the name shown, mapped to its code by CodeOf. An unknown name therefore gets the
// empty call type message.
TariffOutcome CTariffStore::AddRule(const std::string& callTypeText, const std::string& formulaText) {
    TraceMsg(1, "Begin TFrmTariffSet::AddRule");
    const std::string code = CodeOf(Trimmed(callTypeText));
    const std::string formula = Trimmed(formulaText);
    if (code.empty()) return Refuse("通话类型不能为空", TariffField::kCallTypeR);
    if (db_.Query("select group_no from tbl_rule where group_no=" + Quoted(code)) != 1) {
        ShowError("增加计费规则失败");
        return {};
    }
    // A call type has at most one rule: an existing group_no row refuses the add.
    if (db_.NumRows() > 0) return Refuse("计费规则已经存在", TariffField::kCallTypeR);
    if (formula.empty()) return Refuse("公式ID不能为空", TariffField::kFormulaIDR);
    // Any text WholeNumber rejects under the bound 254 gets the 0～254 message. The statement then
    // uses the parsed number, not the typed text.
    const auto id = tarifftext::WholeNumber(formula, 254);
    if (!id) return Refuse("公式ID范围为0～254", TariffField::kFormulaIDR);
    if (!MayChange()) return {};
    const bool stored = Run(
        "insert into tbl_rule(group_no,formulaid) values(" + Quoted(code) + "," + std::to_string(*id) + ")",
        "增加计费规则失败");
    LoadRules();
    if (stored) changed_ = true;
    return {stored, TariffField::kNone};
}

// No existence check is made: modifying a call type without a rule updates nothing in tbl_rule.
TariffOutcome CTariffStore::ModifyRule(const std::string& callTypeText, const std::string& formulaText) {
    TraceMsg(1, "Begin TFrmTariffSet::ModifyRule");
    const std::string code = CodeOf(Trimmed(callTypeText));
    const std::string formula = Trimmed(formulaText);
    if (code.empty()) return Refuse("通话类型不能为空", TariffField::kCallTypeR);
    if (formula.empty()) return Refuse("公式ID不能为空", TariffField::kFormulaIDR);
    const auto id = tarifftext::WholeNumber(formula, 254);
    if (!id) return Refuse("公式ID范围为0～254", TariffField::kFormulaIDR);
    if (!MayChange()) return {};
    const bool stored =
        Run("update tbl_rule  set formulaid=" + std::to_string(*id) + " where group_no=" + Quoted(code),
            "修改计费规则失败");
    LoadRules();
    if (stored) changed_ = true;
    return {stored, TariffField::kNone};
}

// As with AddRule, the name is mapped to its code, so an unknown name is treated as nothing
// selected.
TariffOutcome CTariffStore::DeleteRule(const std::string& callTypeText) {
    TraceMsg(1, "Begin TFrmTariffSet::DeleteRule");
    const std::string code = CodeOf(Trimmed(callTypeText));
    if (code.empty()) return Info(kSelectFirst, TariffField::kNone);
    if (!MayChange()) return {};
    const bool stored = Run("delete from tbl_rule where group_no=" + Quoted(code), "删除计费规则失败");
    LoadRules();
    return {stored, TariffField::kNone};
}
