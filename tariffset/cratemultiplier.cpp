/*
 * Holds the rate multiplier, a whole number kept as param_value of the tbl_param_code row MT001.
 * Read queries that row, records whether it exists and parses its trimmed text with the bound
 * kMax. Save calls Read first, so exists_ is current when it chooses between update and insert,
 * and it checks the typed text and the operator's right before writing.
 */
#include "tariffset/cratemultiplier.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "tariffset/tarifftext.h"

CRateMultiplier::CRateMultiplier(CDBOper& db, std::string operRight)
    : db_(db), operRight_(std::move(operRight)) {}

bool CRateMultiplier::Read() {
    if (db_.Query("select param_value from tbl_param_code where param_code='MT001'") != 1) {
        ShowError("获取费率浮动值失败!");
        return false;
    }
    exists_ = db_.NumRows() > 0;
    // Without a row the value stays 100; a stored text that WholeNumber rejects reads as 0, not
    // 100.
    value_ = 100;
    if (exists_) {
        const auto stored =
            tarifftext::WholeNumber(tarifftext::Trimmed(db_.FieldValue("param_value", 1)), kMax);
        value_ = stored ? static_cast<int>(*stored) : 0;
    }
    return true;
}

CRateMultiplier::SaveResult CRateMultiplier::Save(const std::string& text) {
    TraceMsg(1, "Begin TdlgMultiple::bsSkinBtnOKClick");
    // Re-reading decides whether to update or insert against the table as it is now; a failed read
    // ends the save as kFailed.
    if (!Read()) return SaveResult::kFailed;
    const std::string trimmed = tarifftext::Trimmed(text);
    // Empty text is returned as kEmpty without any message, leaving the reaction to the caller.
    if (trimmed.empty()) return SaveResult::kEmpty;
    const auto value = tarifftext::WholeNumber(trimmed, kMax);
    if (!value) {
        ShowInfo("费率浮动值范围在[0~100000]之间!");
        return SaveResult::kRefused;
    }
    // The right is checked after the range, so a cashier typing a bad value sees the range message
    // first.
    if (operRight_ == tarifftext::kCashierRight) {
        ShowInfo("当前操作员没有修改费率浮动值的权限!");
        return SaveResult::kRefused;
    }
    const std::string number = std::to_string(*value);
    if (exists_) {
        if (db_.Execute("update tbl_param_code set param_value='" + number + "' where param_code='MT001'") !=
            1) {
            ShowError("修改费率浮动值失败!");
            return SaveResult::kFailed;
        }
    } else if (db_.ExecuteInsert("insert tbl_param_code(param_code,param_name,param_value) values('MT001','"
                                 "费率浮动值','" +
                                 number + "')") != 1) {
        ShowError("增加费率浮动值失败!");
        return SaveResult::kFailed;
    }
    // value_ and exists_ change only after the write went through, so a failed save keeps the last
    // read state.
    value_ = static_cast<int>(*value);
    exists_ = true;
    return SaveResult::kSaved;
}
