/*
 * Reads and writes tbl_pay_record rows for the cashier cores through a shared CDBOper, pushing one
 * error message per failure for the caller to show. The balance read, the open-row read and the
 * update all select open rows by mode, and the two reads share OpenRowsOf and its ordering; with
 * duplicate open rows, both reads take the most recently changed one. The optional lock appends
 * FOR UPDATE, so a reading transaction holds that row until it ends. Money columns pass through
 * Money in fen, and text values go through Escape. MakeSerial derives an operator's next serial
 * for a day from the largest one already stored.
 */
#include "cashier/cpayrecords.h"

#include "common/trace.h"
#include "store/cdboper.h"

namespace {

// The phone's open rows, the most recently changed first.
std::string OpenRowsOf(int phoneId) {
    // Ordering by date and then by serial breaks ties between rows changed in the same second, so
    // repeated reads pick the same first row.
    return " from tbl_pay_record where phone_id=" + std::to_string(phoneId) +
           " and oper_mode not in ('CZ004','CZ006') order by oper_date desc, user_csn desc";
}

const char* LockClause(bool lock) {
    // Appended after the ORDER BY, where the locking clause must stand.
    return lock ? " for update" : "";
}

// A LIKE pattern that matches text literally ("\" is the escape character).
std::string LikeLiteral(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        // Each backslash, _ and % gets a backslash before it, so "a_b" becomes "a\_b" and matches
        // only itself.
        if (c == '\\' || c == '_' || c == '%') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

bool AllDigits(const std::string& text) {
    // Empty text is not digits, so a serial shorter than five characters fails in MakeSerial
    // instead of reading as sequence 0.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

constexpr int kSequenceDigits = 5;
constexpr int kLastSequence = 99999;

}  // namespace

std::optional<Money> CPayRecords::ReadBalance(int phoneId, bool lock) {
    if (!db_.Query("select imprest_fee" + OpenRowsOf(phoneId) + LockClause(lock))) {
        messages_.Error("获取预存款失败!");
        return std::nullopt;
    }
    // No open row means a balance of zero, not a failure; a stored value that is not valid fen is
    // a failure with the same message.
    if (db_.NumRows() == 0) return Money();
    const std::optional<Money> balance = Money::ParseStoredFen(db_.FieldValue("imprest_fee", 1));
    if (!balance) messages_.Error("获取预存款失败!");
    return balance;
}

int CPayRecords::ReadOpenRow(int phoneId, Struct_Pay& row, bool lock) {
    if (!db_.Query("select user_csn,user_id,phone_id,total_fee,acc_derate_fee,singal_derate_fee,service_fee,"
                   "actual_fee,imprest_fee,cash_pay,refoundment,oper_date,oper_mode " +
                   OpenRowsOf(phoneId) + LockClause(lock))) {
        messages_.Error("获取付费记录失败!");
        return -1;
    }
    const int rows = db_.NumRows();
    if (rows == 0) return 0;
    // Values are parsed into a local copy, so zero rows or a bad money column leaves the caller's
    // row untouched.
    Struct_Pay read;
    read.user_csn = db_.FieldValue("user_csn", 1);
    read.user_id = db_.FieldValue("user_id", 1);
    read.phone_id = phoneId;
    read.oper_date = db_.FieldValue("oper_date", 1);
    read.oper_mode = db_.FieldValue("oper_mode", 1);
    const std::pair<const char*, Money*> money[] = {
        {"total_fee", &read.total_fee},
        {"acc_derate_fee", &read.acc_derate_fee},
        {"singal_derate_fee", &read.singal_derate_fee},
        {"service_fee", &read.service_fee},
        {"actual_fee", &read.actual_fee},
        {"imprest_fee", &read.imprest_fee},
        {"cash_pay", &read.cash_pay},
        {"refoundment", &read.refoundment},
    };
    // The first money column that does not parse aborts the whole read.
    for (const auto& [column, field] : money) {
        const std::optional<Money> value = Money::ParseStoredFen(db_.FieldValue(column, 1));
        if (!value) {
            messages_.Error("获取付费记录失败!");
            return -1;
        }
        *field = *value;
    }
    row = read;
    // The count of open rows is returned, so a caller can detect more than one, while row holds
    // only the first.
    return rows;
}

bool CPayRecords::UpdateOpenRow(const Struct_Pay& record) {
    TraceMsg(1, "Begin CPayRecords::UpdateOpenRow");
    const std::string sql =
        "update tbl_pay_record set total_fee=" + record.total_fee.SqlFen() +
        ",acc_derate_fee=" + record.acc_derate_fee.SqlFen() +
        ",singal_derate_fee=" + record.singal_derate_fee.SqlFen() +
        ",service_fee=" + record.service_fee.SqlFen() + ",actual_fee=" + record.actual_fee.SqlFen() +
        ",imprest_fee=" + record.imprest_fee.SqlFen() + ",cash_pay=" + record.cash_pay.SqlFen() +
        ",refoundment=" + record.refoundment.SqlFen() + ",oper_date='" + db_.Escape(record.oper_date) +
        "',oper_mode='" + db_.Escape(record.oper_mode) + "' where user_csn='" + db_.Escape(record.user_csn) +
        "' and phone_id=" + std::to_string(record.phone_id) + " and oper_mode not in ('CZ004','CZ006')";
    // Both the statement result and AffectedRows must be exactly 1; any other count is logged with
    // the number and reported as a failure.
    const bool ok = db_.Execute(sql) == 1 && db_.AffectedRows() == 1;
    if (!ok) {
        LogMsg("修改付费记录 %s: %llu 行", record.user_csn.c_str(), db_.AffectedRows());
        messages_.Error("修改付费记录失败!");
    }
    TraceMsg(1, "End   CPayRecords::UpdateOpenRow");
    return ok;
}

bool CPayRecords::Insert(const Struct_Pay& record) {
    TraceMsg(1, "Begin CPayRecords::Insert");
    const std::string sql =
        "insert tbl_pay_record( user_csn,user_id,phone_id,total_fee,acc_derate_fee,singal_derate_fee,"
        "service_fee,actual_fee,imprest_fee,cash_pay,refoundment,oper_date,oper_mode) values('" +
        db_.Escape(record.user_csn) + "','" + db_.Escape(record.user_id) + "'," +
        std::to_string(record.phone_id) + "," + record.total_fee.SqlFen() + "," +
        record.acc_derate_fee.SqlFen() + "," + record.singal_derate_fee.SqlFen() + "," +
        record.service_fee.SqlFen() + "," + record.actual_fee.SqlFen() + "," + record.imprest_fee.SqlFen() +
        "," + record.cash_pay.SqlFen() + "," + record.refoundment.SqlFen() + ",'" +
        db_.Escape(record.oper_date) + "','" + db_.Escape(record.oper_mode) + "')";
    // A serial used before (2) is refused like any other failure: two records must never share one.
    const bool ok = db_.ExecuteInsert(sql) == 1;
    if (!ok) messages_.Error(record.user_csn + "---" + record.user_id + "\r\n" + db_.ErrorText());
    TraceMsg(1, "End   CPayRecords::Insert");
    return ok;
}

int CPayRecords::Holds(const Struct_Pay& record) {
    const std::string sql =
        "select count(*) n from tbl_pay_record where user_csn='" + db_.Escape(record.user_csn) +
        "' and user_id='" + db_.Escape(record.user_id) + "' and phone_id=" + std::to_string(record.phone_id) +
        " and total_fee=" + record.total_fee.SqlFen() + " and acc_derate_fee=" + record.acc_derate_fee.SqlFen() +
        " and singal_derate_fee=" + record.singal_derate_fee.SqlFen() +
        " and service_fee=" + record.service_fee.SqlFen() + " and actual_fee=" + record.actual_fee.SqlFen() +
        " and imprest_fee=" + record.imprest_fee.SqlFen() + " and cash_pay=" + record.cash_pay.SqlFen() +
        " and refoundment=" + record.refoundment.SqlFen() + " and oper_date='" + db_.Escape(record.oper_date) +
        "' and oper_mode='" + db_.Escape(record.oper_mode) + "'";
    // A query failure or a result without exactly one row gives -1 with no message; only a count
    // of exactly "1" is a match, so two matching rows give 0.
    if (!db_.Query(sql) || db_.NumRows() != 1) return -1;
    return db_.FieldValue("n", 1) == "1" ? 1 : 0;
}

std::optional<std::string> CPayRecords::MakeSerial(const std::string& operId, const std::string& operTime) {
    // "YYYY-MM-DD ..." → "YYYYMMDD"
    if (operTime.size() < 10 || operTime[4] != '-' || operTime[7] != '-') {
        // A time without dashes at positions 4 and 7 cannot give the day's digits, so no serial is
        // made.
        messages_.Error("生成用户付费流水号失败!");
        return std::nullopt;
    }
    const std::string prefix = operId + operTime.substr(0, 4) + operTime.substr(5, 2) + operTime.substr(8, 2);
    // Only that day's serials count: one serial of another day (a clock once set ahead) must not
    // decide today's numbers.
    const std::string sql = "select max(user_csn) muser_csn from tbl_pay_record  where user_id='" +
                            db_.Escape(operId) + "' and user_csn like '" + db_.Escape(LikeLiteral(prefix)) +
                            std::string(kSequenceDigits, '_') + "'";
    // The pattern is the literal prefix plus exactly five _ wildcards, so only serials of that
    // prefix and length qualify; the prefix is escaped once for LIKE and again by Escape for the
    // string literal.
    if (!db_.Query(sql)) {
        messages_.Error("生成用户付费流水号失败!");
        return std::nullopt;
    }
    const std::string last = db_.NumRows() > 0 ? db_.FieldValue("muser_csn", 1) : std::string();
    // With no serial that day, numbering starts at 1.
    int sequence = 1;
    if (!last.empty()) {
        const std::string digits =
            last.size() >= kSequenceDigits ? last.substr(last.size() - kSequenceDigits) : std::string();
        // The last five characters must be digits below 99999, so a non-digit tail or a full day
        // of serials fails instead of wrapping; a tail "00041" gives sequence 42.
        if (!AllDigits(digits) || std::stoi(digits) >= kLastSequence) {
            LogMsg("生成用户付费流水号: %s 之后没有流水号", last.c_str());
            messages_.Error("生成用户付费流水号失败!");
            return std::nullopt;
        }
        sequence = std::stoi(digits) + 1;
    }
    // The sequence is at most 99999, so its five digits and the terminator fit in 8 bytes and %05d
    // never truncates.
    char number[8];
    std::snprintf(number, sizeof number, "%05d", sequence);
    return prefix + number;
}
