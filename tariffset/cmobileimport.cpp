/*
 * Imports mobile number segments as callee prefixes. LoadCallTypes fills the list of call-type
 * codes from the database, and Import looks the chosen name up in that list, so LoadCallTypes must
 * run before Import. Import checks the rate and the call type, refuses an empty filter and the
 * cashier right, and then runs one replace-into-select statement that copies the matching
 * tbl_mobile rows into tbl_cgrp. The outcome names the field to focus when input was wrong.
 */
#include "tariffset/cmobileimport.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "tariffset/tarifftext.h"

using tarifftext::Trimmed;

CMobileImport::CMobileImport(CDBOper& db, MobileFilter filter, std::string operRight)
    : db_(db), filter_(std::move(filter)), operRight_(std::move(operRight)) {}

bool CMobileImport::LoadCallTypes() {
    callTypes_.clear();
    // A count of zero counts as a failure too, and the list is cleared again so that a partial
    // fill is not kept.
    if (db_.LoadParamCodes("'TH%'", callTypes_) <= 0) {
        callTypes_.clear();
        ShowError("查询通话类型失败");
        return false;
    }
    return true;
}

CMobileImport::Outcome CMobileImport::Import(const std::string& rateText, const std::string& callTypeText) {
    TraceMsg(1, "Begin TFrmMobile::btnOKClick");
    // Declining returns a default Outcome: not imported, and no field to focus.
    if (!ShowConfirm("是否要把这些手机号段导入被叫区号表?")) return {};
    const std::string rate = Trimmed(rateText);
    const std::string callType = Trimmed(callTypeText);
    if (rate.empty()) {
        ShowError("费率不能为空");
        return {false, Field::kRate};
    }
    // The rate is placed unquoted into the SQL text, so only a plain decimal is accepted.
    if (!tarifftext::IsPlainDecimal(rate)) {
        ShowError("费率为非法浮点数");
        return {false, Field::kRate};
    }
    const std::string code = CDBOper::ParamCodeByName(callType, callTypes_);
    if (callType.empty() || code.empty()) {
        ShowError("通话类型不能为空");
        return {false, Field::kCallType};
    }
    // Without a condition every segment of the country would become a prefix.
    if (filter_.Empty()) {
        ShowError("请先在手机号段中查询要导入的号段");
        return {};
    }
    if (operRight_ == tarifftext::kCashierRight) {
        ShowInfo("当前操作员没有修改资费的权限!");
        return {};
    }
    const int result =
        db_.ExecuteInsert("replace into tbl_cgrp(user_no,group_no,rate,address) select  mobilehlr,'" +
                          db_.Escape(code) + "'," + rate + ",city from tbl_mobile " + MobileWhere(filter_));
    // A result of 2 is reported as a duplicate of existing prefixes; any result other than 1 is
    // reported as a failure.
    if (result == 2) {
        ShowError("导入的手机号段跟被叫区号有重复，导入失败");
        return {};
    }
    if (result != 1) {
        ShowError("导入被叫号码表出现异常，导入失败");
        return {};
    }
    ShowInfo("导入被叫号码表成功");
    return {true, Field::kNone};
}
