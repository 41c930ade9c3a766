// Callee prefixes and the mobile segments.
#include "tariffset/ctariffstore.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "store/sqltext.h"
#include "tariff/tariffrecords.h"
#include "tariffset/tarifftext.h"

using tarifftext::IsPlainDecimal;
using tarifftext::LikeLiteral;
using tarifftext::Trimmed;

namespace {

// Shared by the query, add and modify paths for a rate that IsPlainDecimal rejects.
constexpr const char* kBadRate = "费率为非法浮点数";

}  // namespace

// where is kept before the query runs, so even a failed query becomes the one DeletePrefix
// re-runs. It must be empty or begin with "and ", since kBaseQuery already ends in a condition and
// a space.
bool CTariffStore::RunPrefixQuery(const std::string& where) {
    currentWhere_ = where;
    prefixes_.clear();
    if (db_.Query(std::string(kBaseQuery) + where + " order by a.user_no") != 1) {
        ShowError("查询区号费率失败");
        return false;
    }
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        prefixes_.push_back({db_.FieldValue("user_no", n), db_.FieldValue("group_no", n),
                             db_.FieldValue("rate", n), db_.FieldValue("address", n),
                             db_.FieldValue("param_name", n)});
    }
    return true;
}

// Each ticked condition adds "and ... " and unticked ones are ignored, so nothing ticked lists
// every prefix. For example, prefix "010" and rate "0.5" give "and a.user_no like '010%' and
// a.rate=0.5 ".
TariffOutcome CTariffStore::QueryPrefixes(const PrefixQuery& query) {
    std::string where;
    if (query.byPrefix) {
        const std::string prefix = Trimmed(query.prefix);
        if (prefix.empty()) return Refuse("被叫区号不能为空", TariffField::kAreaCode);
        where += "and a.user_no like '" + db_.Escape(LikeLiteral(prefix)) + "%' ";
    }
    if (query.byCallType) {
        const std::string name = Trimmed(query.callType);
        if (name.empty()) return Refuse("通话类型不能为空", TariffField::kCallType);
        where += "and a.group_no=" + Quoted(CodeOf(name)) + " ";
    }
    if (query.byRate) {
        const std::string rate = Trimmed(query.rate);
        if (rate.empty()) return Refuse("费率不能为空", TariffField::kRate);
        if (!IsPlainDecimal(rate)) return Refuse(kBadRate, TariffField::kRate);
        where += "and a.rate=" + rate + " ";
    }
    if (query.byAddress) {
        const std::string address = Trimmed(query.address);
        if (address.empty()) return Refuse("地址不能为空", TariffField::kAddress);
        where += "and a.address like '" + db_.Escape(LikeLiteral(address)) + "%' ";
    }
    return {RunPrefixQuery(where), TariffField::kNone};
}

TariffOutcome CTariffStore::AddPrefix(const std::string& prefixText, const std::string& callTypeText,
                                      const std::string& rateText, const std::string& addressText) {
    TraceMsg(1, "Begin TFrmTariffSet::AddCalledGrp");
    const std::string prefix = Trimmed(prefixText);
    const std::string callType = Trimmed(callTypeText);
    const std::string rate = Trimmed(rateText);
    const std::string address = Trimmed(addressText);
    if (prefix.empty()) return Refuse("被叫区号不能为空", TariffField::kAreaCode);
    // The key filter of the entry does not see pasted text; a letter in a prefix would make the
    // rating index only the digits before it and reprice every number under them.
    if (prefix.find_first_not_of("0123456789") != std::string::npos)
        return Refuse("被叫区号只能为数字", TariffField::kAreaCode);
    // Segments starting 13 or 15 must be entered with a leading 0, as 013... or 015....
    if (prefix.compare(0, 2, "13") == 0 || prefix.compare(0, 2, "15") == 0)
        return Refuse("请在手机号段前加0", TariffField::kAreaCode);
    // The tariff files keep 24 characters of a prefix: a longer one would price other numbers.
    if (prefix.size() > kMaxPrefixLength) return Refuse("被叫区号不能超过24位", TariffField::kAreaCode);
    // The duplicate lookup runs before the call type, rate and address checks, so an existing
    // prefix is reported first.
    if (db_.Query("select user_no from tbl_cgrp where user_no=" + Quoted(prefix)) != 1) {
        ShowError("增加区号费率失败");
        return {};
    }
    if (db_.NumRows() > 0) return Refuse("该被叫区号已经存在", TariffField::kAreaCode);
    // An unknown name is refused with the same text as an empty one.
    if (callType.empty() || CodeOf(callType).empty())
        return Refuse("通话类型不能为空", TariffField::kCallType);
    if (rate.empty()) return Refuse("费率不能为空", TariffField::kRate);
    if (!IsPlainDecimal(rate)) return Refuse(kBadRate, TariffField::kRate);
    if (address.empty()) return Refuse("地址不能为空", TariffField::kAddress);
    if (!MayChange()) return {};
    const bool stored = Run("insert tbl_cgrp(user_no,group_no,rate,address) values(" + Quoted(prefix) + "," +
                                Quoted(CodeOf(callType)) + "," + rate + "," + Quoted(address) + ")",
                            "增加区号费率失败");
    // Whether or not the insert worked, the list then shows only this prefix, and that becomes the
    // current query.
    RunPrefixQuery("and a.user_no=" + Quoted(prefix) + " ");
    if (stored) changed_ = true;
    return {stored, TariffField::kNone};
}

// The mode picks the key of the update. kByPrefix changes one row; the other modes change every
// row sharing the call type, rate or address. For example, kByCallType with TH001 and 0.3 sets
// rate 0.3 on every prefix of TH001.
TariffOutcome CTariffStore::ModifyPrefix(int mode, const std::string& prefixText,
                                         const std::string& callTypeText, const std::string& rateText,
                                         const std::string& addressText) {
    TraceMsg(1, "Begin TFrmTariffSet::ModifyCalledGrp");
    const std::string prefix = Trimmed(prefixText);
    const std::string callType = Trimmed(callTypeText);
    const std::string rate = Trimmed(rateText);
    const std::string address = Trimmed(addressText);
    const std::string code = CodeOf(callType);
    // True when the name is empty or names no loaded call type.
    auto checkType = [&] { return callType.empty() || code.empty(); };
    std::string statement;
    std::string where;
    switch (mode) {
        case kByPrefix:
            if (prefix.empty()) return Refuse("被叫区号不能为空", TariffField::kAreaCode);
            if (checkType()) return Refuse("通话类型不能为空", TariffField::kCallType);
            if (rate.empty()) return Refuse("费率不能为空", TariffField::kRate);
            if (!IsPlainDecimal(rate)) return Refuse(kBadRate, TariffField::kRate);
            if (address.empty()) return Refuse("地址不能为空", TariffField::kAddress);
            statement = "update tbl_cgrp set group_no=" + Quoted(code) + ",rate=" + rate +
                        ",address=" + Quoted(address) + " where user_no=" + Quoted(prefix);
            where = "and a.user_no=" + Quoted(prefix) + " ";
            break;
        case kByCallType:
            if (checkType()) return Refuse("通话类型不能为空", TariffField::kCallType);
            if (rate.empty()) return Refuse("费率不能为空", TariffField::kRate);
            if (!IsPlainDecimal(rate)) return Refuse(kBadRate, TariffField::kRate);
            statement = "update tbl_cgrp set rate=" + rate + " where group_no=" + Quoted(code);
            where = "and a.group_no=" + Quoted(code) + " ";
            break;
        case kByRate:
            if (rate.empty()) return Refuse("费率不能为空", TariffField::kRate);
            if (!IsPlainDecimal(rate)) return Refuse(kBadRate, TariffField::kRate);
            if (checkType()) return Refuse("通话类型不能为空", TariffField::kCallType);
            // Every prefix with exactly this rate moves to the chosen call type.
            statement = "update tbl_cgrp set group_no=" + Quoted(code) + " where rate=" + rate;
            where = "and a.rate=" + rate + " ";
            break;
        case kByAddress:
            // Here an empty address is shown as information rather than an error. The address must
            // match exactly, while the query matches it as a prefix.
            if (address.empty()) return Info("地址不能为空", TariffField::kAddress);
            if (checkType()) return Refuse("通话类型不能为空", TariffField::kCallType);
            if (rate.empty()) return Refuse("费率不能为空", TariffField::kRate);
            if (!IsPlainDecimal(rate)) return Refuse(kBadRate, TariffField::kRate);
            statement = "update tbl_cgrp set group_no=" + Quoted(code) + ",rate=" + rate +
                        " where address=" + Quoted(address);
            where = "and a.address=" + Quoted(address) + " ";
            break;
        default:
            // An unknown mode returns without any message.
            return {};
    }
    if (!MayChange()) return {};
    const bool stored = Run(statement, "修改区号费率失败");
    // Afterwards the list shows the rows sharing the mode's key, and that becomes the current
    // query.
    RunPrefixQuery(where);
    if (stored) changed_ = true;
    return {stored, TariffField::kNone};
}

// Confirmation is asked before the right is checked, so a cashier confirms and is then refused.
TariffOutcome CTariffStore::DeletePrefix(const std::string& prefixText) {
    TraceMsg(1, "Begin TFrmTariffSet::DeleteCalledGrp");
    const std::string prefix = Trimmed(prefixText);
    if (prefix.empty()) return Refuse("被叫区号不能为空", TariffField::kAreaCode);
    if (!ShowConfirm("是否确认删除!")) return {};
    if (!MayChange()) return {};
    const bool stored = Run("delete from tbl_cgrp where user_no=" + Quoted(prefix), "删除区号费率失败");
    // The current query is re-run, so the list keeps its filter without the deleted row.
    RunPrefixQuery(currentWhere_);
    return {stored, TariffField::kNone};
}

// A segment must start with '0' and, unless a city is also ticked, have at least 5 characters. For
// example, "01391" is accepted alone, but "0139" only together with a city. A refused query keeps
// the old list and the old LastMobileFilter.
TariffOutcome CTariffStore::QueryMobile(const MobileFilter& given) {
    MobileFilter filter{given.bySegment, given.byCity, Trimmed(given.segment), Trimmed(given.city)};
    if (filter.Empty()) return Info("请至少选择一个条件进行查询", TariffField::kMobile);
    if (filter.bySegment) {
        if (filter.segment.empty()) return Info("请输入手机号段", TariffField::kMobile);
        if (filter.segment[0] != '0' || (!filter.byCity && filter.segment.size() < 5))
            return Info("请输入前面加0的4位以上的手机号段", TariffField::kMobile);
    }
    if (filter.byCity && filter.city.empty()) return Info("请输入手机号段归属地", TariffField::kMobileAddr);
    mobiles_.clear();
    if (db_.Query("select mobilehlr,city from tbl_mobile " + MobileWhere(filter) + " order by city") != 1) {
        ShowError("查询手机号段失败");
        return {};
    }
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        mobiles_.push_back({db_.FieldValue("mobilehlr", n), db_.FieldValue("city", n)});
    }
    // Only a query that went through replaces the kept filter.
    mobileFilter_ = filter;
    return {true, TariffField::kNone};
}

// Uses SqlEscape, since no store's db_ is at hand here. An empty filter returns an empty string,
// which selects every segment.
std::string MobileWhere(const MobileFilter& filter) {
    std::string where;
    if (filter.bySegment) where = "where mobilehlr like '" + SqlEscape(LikeLiteral(filter.segment)) + "%'";
    if (filter.byCity) {
        where += where.empty() ? "where " : " and ";
        where += "city like '" + SqlEscape(LikeLiteral(filter.city)) + "%'";
    }
    return where;
}
