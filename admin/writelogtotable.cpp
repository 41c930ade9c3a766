/*
 * Writes one operation-log row with the local time as text and the escaped operator id, operation
 * code and memo. WriteLogRow only reports whether the row went in, and WriteLogToTable adds the
 * error box when it did not.
 */
#include "admin/writelogtotable.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"

#include <ctime>

namespace {

// The text is "YYYY-MM-DD HH:MM:SS", 19 characters, which fits the 32-byte buffer; localtime_r
// fills the caller's tm instead of a shared one.
std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

bool WriteLogRow(CDBOper& db, const std::string& operId, const std::string& operType,
                 const std::string& memo) {
    TraceMsg(1, "Begin WriteLogToTable");
    // Each value is escaped before it is quoted, so a quote inside the memo stays part of the
    // text.
    const std::string sql = "insert tbl_sys_log(date_time,user_id,oper_type,memo)  values('" +
                            LocalTimeText() + "','" + db.Escape(operId) + "','" + db.Escape(operType) +
                            "','" + db.Escape(memo) + "')";
    // Anything but the one row taken is a lost log entry, which the operator must hear of.
    const bool written = db.Execute(sql) == 1 && db.AffectedRows() == 1;
    TraceMsg(1, "End   WriteLogToTable");
    return written;
}

int WriteLogToTable(CDBOper& db, const std::string& operId, const std::string& operType,
                    const std::string& memo) {
    // The 1 and 0 results mirror WriteLogRow's true and false.
    if (WriteLogRow(db, operId, operType, memo)) return 1;
    ShowError(kLogNotWritten);
    return 0;
}
