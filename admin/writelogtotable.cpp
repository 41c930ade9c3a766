#include "admin/writelogtotable.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"

#include <ctime>

namespace {

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

int WriteLogToTable(CDBOper& db, const std::string& operId, const std::string& operType,
                    const std::string& memo) {
    TraceMsg(1, "Begin WriteLogToTable");
    const std::string sql = "insert tbl_sys_log(date_time,user_id,oper_type,memo)  values('" +
                            LocalTimeText() + "','" + db.Escape(operId) + "','" + db.Escape(operType) +
                            "','" + db.Escape(memo) + "')";
    // A row the database did not take is a lost log entry: the operator must hear of it.
    const int result = db.Execute(sql) == 1 && db.AffectedRows() == 1 ? 1 : 0;
    if (result == 0) ShowError("写日志失败!");
    TraceMsg(1, "End   WriteLogToTable");
    return result;
}
