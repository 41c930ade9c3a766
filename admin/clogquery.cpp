/*
 * Fills the log window. LoadOperators lists every user_id. Query builds a range select over
 * tbl_sys_log, left-joined to tbl_param_code for the type names, with each value escaped, then
 * copies the rows out.
 */
#include "admin/clogquery.h"

#include "common/messages.h"
#include "store/cdboper.h"

bool CLogQuery::LoadOperators(std::vector<std::string>& ids) {
    if (db_.Query("select user_id from tbl_sys_user") != 1) {
        ShowError("获取用户失败!");
        return false;
    }
    ids.clear();
    const int count = db_.NumRows();
    // FieldValue numbers rows from 1.
    for (int n = 1; n <= count; ++n) ids.push_back(db_.FieldValue("user_id", n));
    return true;
}

bool CLogQuery::Query(const std::string& start, const std::string& end, const std::string& operatorId,
                      std::vector<Row>& rows) {
    // A plain text comparison: it orders the two bounds correctly only when both use the same
    // fixed-width format.
    if (start > end) {
        ShowInfo("开始时间不能大于结束时间!");
        return false;
    }
    std::string sql =
        "select a.user_id,a.date_time,a.memo,b.param_name from tbl_sys_log a left join tbl_param_code b "
        "on b.param_code=a.oper_type where a.date_time>='" +
        db_.Escape(start) + "' and a.date_time<='" + db_.Escape(end) + "'";
    if (!operatorId.empty()) sql += " and a.user_id='" + db_.Escape(operatorId) + "'";
    sql += " order by a.date_time";
    if (db_.Query(sql) != 1) {
        ShowError("查询日志失败!");
        return false;
    }
    rows.clear();
    const int count = db_.NumRows();
    for (int n = 1; n <= count; ++n) {
        rows.push_back({db_.FieldValue("user_id", n), db_.FieldValue("date_time", n),
                        db_.FieldValue("memo", n), db_.FieldValue("param_name", n)});
    }
    return true;
}
