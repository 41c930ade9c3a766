/*
 * Reads paid tickets from the ticket history table of the chosen schema and adds up their fees,
 * seconds and counts. Query turns a listed type name into its code through the call types
 * LoadCallTypes read, so those must be loaded first. A phone id is resolved through the phone
 * table to its booth's EIA name and port, and then one bound statement is run. Cells and
 * DurationText keep no state and format rows and totals for the grid.
 */
#include "reports/chisticketquery.h"

#include "common/messages.h"
#include "common/trace.h"
#include "reports/reportschema.h"
#include "store/cdboper.h"

#include <cstdio>
#include <cstdlib>

namespace {

// False for empty text. Only ASCII digits count, so "12a" or "+86" fail.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Strips only blanks and tabs at both ends: "  801\t" becomes "801", and text of nothing else
// becomes empty. Once first is found, find_last_not_of cannot be npos.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A stored fen text that does not parse counts as zero, so a bad fee neither stops the query nor
// drops the row.
Money Fen(const std::string& text) {
    return Money::ParseStoredFen(text).value_or(Money());
}

}  // namespace

const std::vector<std::string>& CHisTicketQuery::Headers() {
    static const std::vector<std::string> headers = {"状态",     "被叫号码", "开始时间", "通话时长(秒)", "通话费用(元)",
                                                     "通话次数", "序号",     "费率",     "备注"};
    return headers;
}

// The list is cleared first, so a failed read leaves no call types; the result rows are read from
// 1 through NumRows.
bool CHisTicketQuery::LoadCallTypes() {
    callTypes_.clear();
    if (db_.Query("select Param_Code,Param_Name,Param_Value from " + SchemaTable(schema_, "tbl_param_code") +
                  " where param_code like 'TH%'") != 1) {
        ShowError("查询通话类型失败");
        return false;
    }
    const int count = db_.NumRows();
    for (int n = 1; n <= count; ++n) {
        callTypes_.push_back({db_.FieldValue("Param_Code", n), db_.FieldValue("Param_Name", n),
                              db_.FieldValue("Param_Value", n)});
    }
    return true;
}

CHisTicketQuery::Result CHisTicketQuery::Query(const Filter& filter, std::vector<Row>& rows, Totals& totals) {
    TraceMsg(1, "Begin CHisTicketQuery::Query");
    std::string sql =
        "select csn,called,valid_flag,start_time,time_span,stime_span,total_fee,counter,Rate,reserv1 from " +
        SchemaTable(schema_, "tbl_ticket_hist") +
        " where pay_flag='1' and start_time>=? and end_time<=? and start_time<?";
    // A call lies in the period when its own seconds do: it starts at or after the period's start
    // and before its end, and it has ended by the end (its end time is the first second it no
    // longer runs). So a call of no duration right at midnight belongs to the day it opens only.
    // The start bound also closes the range the start time index searches, which would otherwise
    // run to the newest ticket.
    std::vector<std::string> params = {filter.start, filter.end, filter.end};
    // The ticket's call type is compared by code, not by the name the user picked.
    if (filter.byType) {
        sql += " and call_type=?";
        params.push_back(CDBOper::ParamCodeByName(filter.typeName, callTypes_));
    }
    // Set when the phone filter can match no ticket: the history query is then skipped, and the
    // result is kDone with no rows and zero totals.
    bool none = false;
    if (filter.byPhone) {
        const std::string phone = Trimmed(filter.phoneText);
        if (phone.empty()) {
            ShowInfo("请输入话机编号");
            return Result::kRefused;
        }
        // Only a phone id can name a booth; other text names none.
        if (AllDigits(phone) && phone.size() <= kMaxPhoneDigits) {
            // Tickets carry the booth's EIA name and port, not the phone id, so the id is resolved
            // to them first; only the first matching phone row is used.
            std::vector<std::vector<std::string>> booth;
            if (db_.QueryBound(
                    "select eia_name,port_no from " + SchemaTable(schema_, "tbl_phone") + " where phone_id=?",
                    {phone}, booth) != 1) {
                ShowError("获取话机所属EIA和端口位置失败!");
                return Result::kFailed;
            }
            if (booth.empty()) {
                none = true;
            } else {
                sql += " and eia_name=? and port_no=?";
                params.push_back(booth[0][0]);
                params.push_back(booth[0][1]);
            }
        } else {
            none = true;
        }
    }
    sql += " order by start_time";
    std::vector<std::vector<std::string>> found;
    if (!none && db_.QueryBound(sql, params, found) != 1) {
        ShowError("查询历史话单失败!");
        return Result::kFailed;
    }
    // Rows and totals are reset only after the query succeeded, so kRefused and kFailed leave the
    // caller's previous ones as they were.
    rows.clear();
    rows.reserve(found.size());
    totals = Totals();
    // Columns come in select order. f[4], time_span, only feeds the total seconds, while f[5],
    // stime_span, is the text shown. A count or span that does not parse adds 0.
    for (const std::vector<std::string>& f : found) {
        Row row;
        row.csn = f[0];
        row.called = f[1];
        row.valid = f[2] == "1";
        row.startTime = f[3];
        row.stimeSpan = f[5];
        row.fee = Fen(f[6]);
        row.counter = f[7];
        row.rate = Fen(f[8]);
        row.note = f[9];
        totals.fee = totals.fee + row.fee;
        totals.seconds += std::strtoll(f[4].c_str(), nullptr, 10);
        totals.counter += std::strtoull(f[7].c_str(), nullptr, 10);
        rows.push_back(std::move(row));
    }
    TraceMsg(1, "End   CHisTicketQuery::Query");
    return Result::kDone;
}

// The order matches Headers: status, called number, start time, duration, fee, count, serial,
// rate, note.
std::vector<std::string> CHisTicketQuery::Cells(const Row& row) {
    return {row.valid ? "有效" : "无效", row.called,  row.startTime, row.stimeSpan,           row.fee.TextGeneral(),
            row.counter,                 row.csn,     row.rate.TextGeneral(), row.note};
}

// Negative seconds show as 00:00:00. For 3725: 3725/3600 = 1 hour, 3725/60 % 60 = 2 minutes, 3725
// % 60 = 5 seconds, giving "01:02:05"; hours never wrap at 24.
std::string CHisTicketQuery::DurationText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}
