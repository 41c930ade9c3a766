/*
 * Lists one operator's pay records in a period from the pay record table of the chosen schema and
 * sums their actual fee. Query checks the bounds and the phone text first, runs one bound
 * statement, then turns each row's fee text into Money while adding it to the sum.
 */
#include "reports/cincomequery.h"

#include "common/messages.h"
#include "common/trace.h"
#include "reports/reportschema.h"
#include "store/cdboper.h"

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A phone id is 1 to kMaxPhoneDigits ASCII digits, so the ten digits "0123456789" fail.
bool IsPhoneId(const std::string& text) {
    if (text.empty() || text.size() > CIncomeQuery::kMaxPhoneDigits) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

CIncomeQuery::Result CIncomeQuery::Query(const std::string& operId, const std::string& start,
                                         const std::string& end, bool byPhone, const std::string& phoneText,
                                         std::vector<Row>& rows, Money& sum) {
    TraceMsg(1, "Begin CIncomeQuery::Query");
    // Comparing plain strings orders the bounds only because both have the fixed "YYYY-MM-DD
    // hh:mm:ss" form.
    if (start > end) {
        ShowInfo("开始时间不能大于结束时间!");
        return Result::kRefused;
    }
    // The amount comes as text: a bound statement's floating-point columns are not read as text.
    // The period holds its start and not its end: a record at midnight belongs to the day it opens.
    std::string sql = "select user_csn,phone_id,cast(actual_fee as char) as actual_fee,oper_date from " +
                      SchemaTable(schema_, "tbl_pay_record") +
                      " where user_id=? and oper_date>=? and oper_date<?";
    std::vector<std::string> params = {operId, start, end};
    const std::string phone = Trimmed(phoneText);
    if (byPhone) {
        if (phone.empty()) {
            ShowInfo("请输入话机编号");
            return Result::kRefused;
        }
        sql += " and phone_id=?";
        params.push_back(phone);
    }
    sql += " order by oper_date,user_csn";
    std::vector<std::vector<std::string>> found;
    // A phone text that is not an id skips the query, so found stays empty and the result is kDone
    // with no rows and a zero sum.
    if (!(byPhone && !IsPhoneId(phone)) && db_.QueryBound(sql, params, found) != 1) {
        ShowError("查询收入失败!");
        return Result::kFailed;
    }
    rows.clear();
    sum = Money();
    for (const std::vector<std::string>& f : found) {
        // A fee text that does not parse counts as zero, but the record is still listed.
        Row row{f[0], f[1], Money::ParseStoredFen(f[2]).value_or(Money()), f[3]};
        sum = sum + row.amount;
        rows.push_back(std::move(row));
    }
    TraceMsg(1, "End   CIncomeQuery::Query");
    return Result::kDone;
}
