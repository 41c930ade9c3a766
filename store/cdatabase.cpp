/*
 * Stores call tickets and runs plain statements over one CDbConnection, and the recursive lock_
 * lets a locked method call others that lock again, as StoreTickets does through StoreNow and
 * InsertDupCheck. StoreNow writes a ticket's duplicate-check key and its tbl_ticket row in one
 * transaction. FailureOutcome sorts a failure into refused for good or retry later, and the
 * callers turn that into a rejected-file entry or a journal entry. StoreTickets does the same for
 * a group with one pair of multi-row inserts, and falls back to StoreOneByOne when a row is
 * refused. Journal entries are replayed before new tickets are stored, which keeps arrival order.
 * Query, FetchRow, NumRows and NumFields share the kept result_.
 */
#include "store/cdatabase.h"

#include "common/trace.h"
#include "store/cdbtransaction.h"
#include "store/sqltext.h"

#include <mysqld_error.h>

#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

namespace {

// True for both duplicate-key error numbers, and also for any error whose text contains
// "Duplicate", so a duplicate reported under another number still counts as one.
bool IsDuplicate(unsigned error, const std::string& text) {
    return error == ER_DUP_ENTRY || error == ER_DUP_ENTRY_WITH_KEY_NAME ||
           text.find("Duplicate") != std::string::npos;
}

// Errors caused by the ticket's own values: storing it again can never work.
bool IsValueError(unsigned error) {
    switch (error) {
        case ER_BAD_NULL_ERROR:
        case ER_WARN_DATA_OUT_OF_RANGE:
        case WARN_DATA_TRUNCATED:
        case ER_TRUNCATED_WRONG_VALUE:
        case ER_NO_DEFAULT_FOR_FIELD:
        case ER_TRUNCATED_WRONG_VALUE_FOR_FIELD:
        case ER_INVALID_CHARACTER_STRING:
        case ER_DATA_TOO_LONG:
        case ER_ILLEGAL_VALUE_FOR_TYPE:
            return true;
        default:
            return false;
    }
}

// Formats the current local time as year-month-day hours:minutes:seconds, 19 characters plus the
// terminator, which fits well within the 32-byte buffer.
std::string LocalTimeText() {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

CDatabase::CDatabase() : CDatabase(std::string()) {}

CDatabase::CDatabase(std::string journalPath) : journal_(std::move(journalPath)) {}

// The kept result is freed here while conn_ still exists, because members are destroyed only after
// the destructor body has run.
CDatabase::~CDatabase() {
    FreeResult();
}

int CDatabase::Connect(const database_param& param) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    TraceMsg(0, "Begin CDatabase::Connect");
    // The kept result belongs to the old handle, so it is released before Open closes that handle.
    FreeResult();
    if (!conn_.Open(param)) {
        TraceMsg(0, "End   CDatabase::Connect");
        return 0;
    }
    // param_ changes only on success, while conn_ keeps the values for reopening either way,
    // because Open stores them before it connects.
    param_ = param;
    // Tickets held while the database could not be reached, perhaps by the previous run.
    if (journal_.HasEntries()) ReplayLocked();
    TraceMsg(0, "End   CDatabase::Connect");
    return 1;
}

int CDatabase::Query(const char* statement) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Each Query releases the previous result first, and a failing Query leaves result_ null,
    // because Run clears the out-pointer before it tries.
    FreeResult();
    return conn_.Run(statement, &result_) ? 1 : 0;
}

MYSQL_ROW CDatabase::FetchRow() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Null once the rows are used up or when no result is kept; row_ holds the same row.
    row_ = result_ != nullptr ? mysql_fetch_row(result_) : nullptr;
    return row_;
}

// row_ is reset as well, because its memory belonged to the result that was just freed.
void CDatabase::FreeResult() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (result_ != nullptr) mysql_free_result(result_);
    result_ = nullptr;
    row_ = nullptr;
}

unsigned long long CDatabase::NumRows() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Returns 0 when nothing is kept, the same answer as for an empty result.
    return result_ != nullptr ? mysql_num_rows(result_) : 0;
}

unsigned CDatabase::NumFields() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return result_ != nullptr ? mysql_num_fields(result_) : 0;
}

int CDatabase::SelectAll(const QueryParam& pPara) {
    // Goes through Query, so the rows stay in result_ for FetchRow.
    return Query(std::string("select * from ") + pPara.tab_name);
}

int CDatabase::DeleteWhere(const QueryParam& pPara) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Runs without an out-pointer, so the result kept by an earlier Query survives.
    const std::string statement = std::string("delete from ") + pPara.tab_name + " where " + pPara.where_def;
    return conn_.Run(statement) ? 1 : 0;
}

int CDatabase::InsertRow(const QueryParam& pPara) {
    return RunInsert(pPara.tab_name, pPara.insert_val);
}

int CDatabase::RunInsert(const char* table, const char* values) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::string statement = "insert LOW_PRIORITY into ";
    statement += table;
    statement += " values(";
    statement += values;
    statement += ")";
    // Three outcomes: kDbDone; kDbDuplicate with nothing logged, because callers treat it as
    // already stored; or kDbFailed, with the statement head and the error text logged.
    if (conn_.Run(statement)) return kDbDone;
    if (IsDuplicate(conn_.ErrorNumber(), conn_.ErrorText())) return kDbDuplicate;
    LogMsg("%s:%s", SqlStatementHead(statement).c_str(), conn_.ErrorText().c_str());
    return kDbFailed;
}

// Builds a QueryParam as the statement builders do, so its life shows in the memory trace.
int CDatabase::Insert(std::string_view table, std::string_view values) {
    // The QueryParam carries the connection's database name. If Ready, SetTabName or SetInsertVal
    // reports false, the insert is skipped and kDbFailed is returned, and the object is still
    // freed.
    QueryParam* pPara = new QueryParam(conn_.Param().database);
    if (pPara == nullptr) return kDbFailed;
    MemTraceNote("new pPara", pPara);
    int result = kDbFailed;
    if (pPara->Ready() && pPara->SetTabName(table) && pPara->SetInsertVal(values)) result = InsertRow(*pPara);
    MemTraceNote("delete pPara", pPara);
    delete pPara;
    return result;
}

std::string CDatabase::ErrorText() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return conn_.ErrorText();
}

std::string CDatabase::Escape(std::string_view text) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return conn_.Escape(text);
}

std::string CDatabase::DupCheckKey(const CallTicket& ticket) {
    char numbers[16];
    snprintf(numbers, sizeof(numbers), "%02d%02d", static_cast<int>(ticket.eia_no),
             static_cast<int>(ticket.port_no));
    // The box's end time is used when it is set, otherwise the program's end time. For box 3, port
    // 7, called number C and end time text E the key is E + "0307" + C; box 123 gives "12307",
    // because %02d only pads and never cuts.
    const char* end = ticket.box_end_time[0] != '\0' ? ticket.box_end_time : ticket.end_time;
    return std::string(end) + numbers + ticket.called;
}

int CDatabase::InsertDupCheck(const CallTicket& ticket) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The key is escaped and quoted, and the result is InsertRow's, which is kDbDuplicate when the
    // key already exists.
    return Insert("tbl_dup_check (Ind_dup)", "'" + conn_.Escape(DupCheckKey(ticket)) + "'");
}

CDatabase::StoreOutcome CDatabase::FailureOutcome() const {
    // Errors in the ticket's own values give Refused, which leads to the rejected file. Every
    // other error, a lost connection included, gives RetryLater, which leads to the journal. It
    // reads the connection's last error number, so it must be called right after the failing
    // statement.
    return IsValueError(conn_.ErrorNumber()) ? StoreOutcome::Refused : StoreOutcome::RetryLater;
}

namespace {

// Ends with a space so that "values" can follow it directly, as it does in StoreGroupNow.
constexpr const char* kTicketColumns =
    "tbl_ticket "
    "(eia_name,eia_no,port_no,csn,called,valid_flag,caller_flag,start_time,end_time,time_span,counter,"
    "total_fee,pay_flag,stime_span,caller,call_type,Rate) ";

}  // namespace

// The values of a tbl_ticket row, in the order of kTicketColumns.
std::string CDatabase::TicketValues(const CallTicket& t, const char* eiaName) {
    // Every text field is escaped by the connection and put between single quotes.
    auto quoted = [this](const char* text) { return "'" + conn_.Escape(text) + "'"; };
    char number[64];
    std::string values;
    values += quoted(eiaName != nullptr ? eiaName : "");
    snprintf(number, sizeof(number), ",%d,%d,%u,", static_cast<int>(t.eia_no), static_cast<int>(t.port_no),
             t.csn);
    values += number;
    values += quoted(t.called);
    // valid_flag is written quoted, and the next column, caller_flag, is always '0'; pay_flag
    // further on is also fixed at '0'.
    snprintf(number, sizeof(number), ",'%d','0',", static_cast<int>(t.valid_flag));
    values += number;
    values += quoted(t.start_time) + "," + quoted(t.end_time);
    snprintf(number, sizeof(number), ",%u,%u,", t.time_span, t.counter);
    values += number;
    values += SqlFixed6(t.total_fee) + ",'0'," + quoted(t.stime_span) + "," + quoted(t.caller) + "," +
              quoted(t.call_type) + "," + SqlFixed6(t.rate) + " ";
    return values;
}

CDatabase::StoreOutcome CDatabase::StoreNow(const CallTicket& t, const char* eiaName) {
    // The key and the ticket go in together: a key without its ticket would make every later
    // attempt look like a duplicate, and the call would be lost.
    CDbTransaction transaction(conn_);
    // If the transaction cannot start, the error of that failure decides between Refused and
    // RetryLater.
    if (!transaction.Started()) return FailureOutcome();
    const int check = InsertDupCheck(t);
    // A known key means the call is already in the database, and nothing else is written.
    if (check == kDbDuplicate) return StoreOutcome::Duplicate;
    if (check != kDbDone) return FailureOutcome();
    const int stored = Insert(kTicketColumns, TicketValues(t, eiaName));
    // A duplicate tbl_ticket row while the key was new still counts as stored, so the key is
    // committed with it.
    if (stored != kDbDone && stored != kDbDuplicate) return FailureOutcome();
    // Only a successful commit reports Stored; a failed commit is judged by its error like any
    // other step.
    if (!transaction.Commit()) return FailureOutcome();
    return StoreOutcome::Stored;
}

CDatabase::StoreOutcome CDatabase::StoreGroupNow(const std::vector<GroupTicket>& group,
                                                 const std::vector<std::string>& keys,
                                                 const std::vector<std::size_t>& firsts,
                                                 std::vector<int>& results) {
    // As for one ticket, the keys and the tickets go in together or not at all.
    CDbTransaction transaction(conn_);
    if (!transaction.Started()) return FailureOutcome();
    std::string wanted;
    // StoreTickets returns early when firsts is empty, so the IN list here is never empty.
    for (const std::size_t i : firsts) {
        if (!wanted.empty()) wanted += ',';
        wanted += "'" + conn_.Escape(keys[i]) + "'";
    }
    // The keys read are locked until the commit, so the calls found new stay new.
    MYSQL_RES* found = nullptr;
    if (!conn_.Run("select Ind_dup from tbl_dup_check where Ind_dup in (" + wanted + ") for update", &found))
        return FailureOutcome();
    std::unordered_set<std::string> known;
    if (found != nullptr) {
        while (MYSQL_ROW row = mysql_fetch_row(found)) {
            const unsigned long* lengths = mysql_fetch_lengths(found);
            // Each key is built from the row value and its length, so it compares exactly with the
            // entries of keys.
            if (row[0] != nullptr && lengths != nullptr) known.emplace(row[0], lengths[0]);
        }
        mysql_free_result(found);
    }
    std::string checkRows;
    std::string ticketRows;
    // Example: with firsts {0,1,3} and key 1 already stored, result 1 becomes kDbDuplicate and
    // rows are built for 0 and 3 only.
    for (const std::size_t i : firsts) {
        if (known.count(keys[i]) != 0) {
            results[i] = kDbDuplicate;
            continue;
        }
        // Set before the inserts run; if anything below fails, the caller overwrites these through
        // StoreOneByOne or HoldAll.
        results[i] = kDbDone;
        if (!checkRows.empty()) {
            checkRows += ',';
            ticketRows += ',';
        }
        checkRows += "('" + conn_.Escape(keys[i]) + "')";
        ticketRows += "(" + TicketValues(group[i].ticket, group[i].boxName.c_str()) + ")";
    }
    // If every key was already known, nothing is inserted, the transaction is only committed, and
    // the result is Stored.
    if (!checkRows.empty()) {
        // A key that another writer stored since the read, or a ticket the database refuses,
        // sends the group one by one: there each call gets its own answer.
        if (!conn_.Run("insert into tbl_dup_check (Ind_dup) values " + checkRows) ||
            !conn_.Run(std::string("insert into ") + kTicketColumns + "values " + ticketRows)) {
            LogMsg("%s", conn_.ErrorText().c_str());
            // A duplicate key here returns Refused rather than Duplicate, so StoreTickets retries
            // the calls one by one instead of marking the whole group as duplicates.
            if (IsDuplicate(conn_.ErrorNumber(), conn_.ErrorText())) return StoreOutcome::Refused;
            return FailureOutcome();
        }
    }
    if (!transaction.Commit()) return FailureOutcome();
    return StoreOutcome::Stored;
}

int CDatabase::Reject(const CallTicket& ticket, const char* eiaName) {
    // kDbRejected when the journal keeps the ticket with the last error text as its reason,
    // kDbFailed when it cannot.
    return journal_.Reject(ticket, eiaName != nullptr ? eiaName : "", conn_.ErrorText()) ? kDbRejected
                                                                                         : kDbFailed;
}

void CDatabase::HoldAll(const std::vector<GroupTicket>& group, const std::vector<std::size_t>& which,
                        std::vector<int>& results) {
    // The chosen tickets are copied in order, so that one Append writes all of them to the
    // journal.
    std::vector<GroupTicket> held;
    held.reserve(which.size());
    for (const std::size_t i : which) held.push_back(group[i]);
    const bool kept = journal_.Append(held);
    // Every chosen call gets the same result, kDbHeld or kDbFailed, and a log line with its key.
    for (const std::size_t i : which) {
        LogMsg(kept ? "话单暂存到 %s (%s): %s" : "话单无法入库也无法暂存 %s(%s): %s",
               kept ? journal_.Path().c_str() : "", DupCheckKey(group[i].ticket).c_str(),
               conn_.ErrorText().c_str());
        results[i] = kept ? kDbHeld : kDbFailed;
    }
}

void CDatabase::StoreOneByOne(const std::vector<GroupTicket>& group, const std::vector<std::size_t>& firsts,
                              std::vector<int>& results) {
    // Tickets are tried in group order, and Refused puts aside only that one ticket before going
    // on.
    for (std::size_t n = 0; n < firsts.size(); ++n) {
        const std::size_t i = firsts[n];
        switch (StoreNow(group[i].ticket, group[i].boxName.c_str())) {
            case StoreOutcome::Stored:
                results[i] = kDbDone;
                break;
            case StoreOutcome::Duplicate:
                results[i] = kDbDuplicate;
                break;
            case StoreOutcome::Refused:
                results[i] = Reject(group[i].ticket, group[i].boxName.c_str());
                break;
            case StoreOutcome::RetryLater:
                // This one and every later one queue in the journal, in order.
                HoldAll(
                    group,
                    std::vector<std::size_t>(firsts.begin() + static_cast<std::ptrdiff_t>(n), firsts.end()),
                    results);
                return;
        }
    }
}

std::vector<int> CDatabase::StoreTickets(const std::vector<GroupTicket>& group) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    TraceMsg(0, "Begin CDatabase::StoreTickets");
    // Every call starts as kDbFailed and is overwritten by whichever path is taken.
    std::vector<int> results(group.size(), kDbFailed);
    std::vector<std::string> keys;
    keys.reserve(group.size());
    std::vector<std::size_t> firstOf(group.size());
    std::vector<std::size_t> firsts;
    std::unordered_map<std::string, std::size_t> seen;
    // Example: keys A, B, A give firsts {0,1} and firstOf {0,1,0}, so only tickets 0 and 1 reach
    // the database.
    for (std::size_t i = 0; i < group.size(); ++i) {
        keys.push_back(DupCheckKey(group[i].ticket));
        const auto [at, added] = seen.emplace(keys.back(), i);
        firstOf[i] = at->second;
        if (added) firsts.push_back(i);
    }
    // Only an empty group gets here, because the first ticket of a group is always a first copy;
    // it returns an empty vector.
    if (firsts.empty()) return results;
    // Tickets held earlier go first; while any is still held, the group queues behind them.
    if (journal_.HasEntries() && ReplayLocked() > 0) {
        HoldAll(group, firsts, results);
    } else {
        switch (StoreGroupNow(group, keys, firsts, results)) {
            case StoreOutcome::Stored:
            // StoreGroupNow never returns Duplicate; results were set inside it either way.
            case StoreOutcome::Duplicate:
                break;
            case StoreOutcome::Refused:
                StoreOneByOne(group, firsts, results);
                break;
            case StoreOutcome::RetryLater:
                HoldAll(group, firsts, results);
                break;
        }
    }
    // A later copy of a call is answered as the first one was: a duplicate once it is stored.
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (firstOf[i] == i) continue;
        const int first = results[firstOf[i]];
        // When the first copy was held, rejected or failed, its later copies report the same
        // result.
        results[i] = first == kDbDone ? kDbDuplicate : first;
    }
    TraceMsg(0, "End   CDatabase::StoreTickets");
    return results;
}

// Runs under the lock that StoreTicket holds, appends this single ticket, and logs whether it was
// kept.
int CDatabase::Hold(const CallTicket& ticket, const char* eiaName) {
    const std::string box = eiaName != nullptr ? eiaName : "";
    if (!journal_.Append(ticket, box)) {
        LogMsg("话单无法入库也无法暂存 (%s): %s", DupCheckKey(ticket).c_str(), conn_.ErrorText().c_str());
        return kDbFailed;
    }
    LogMsg("话单暂存到 %s (%s): %s", journal_.Path().c_str(), DupCheckKey(ticket).c_str(),
           conn_.ErrorText().c_str());
    return kDbHeld;
}

int CDatabase::StoreTicket(const CallTicket& ticket, const char* eiaName) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    TraceMsg(0, "Begin CDatabase::StoreTicket");
    int result = kDbFailed;
    // Tickets held earlier go first; while any is still held, this one queues behind it.
    if (journal_.HasEntries() && ReplayLocked() > 0) {
        result = Hold(ticket, eiaName);
    } else {
        switch (StoreNow(ticket, eiaName)) {
            case StoreOutcome::Stored:
                result = kDbDone;
                break;
            case StoreOutcome::Duplicate:
                result = kDbDuplicate;
                break;
            case StoreOutcome::RetryLater:
                // A failure that may later pass goes to the journal; Refused below goes to the
                // rejected file.
                result = Hold(ticket, eiaName);
                break;
            case StoreOutcome::Refused:
                result = Reject(ticket, eiaName);
                break;
        }
    }
    TraceMsg(0, "End   CDatabase::StoreTicket");
    return result;
}

long CDatabase::ReplayTicketJournal() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ReplayLocked();
}

long CDatabase::ReplayLocked() {
    // Without connection parameters nothing can be stored, so the answer is 1 while entries wait,
    // which makes callers queue behind them, and 0 otherwise.
    if (!conn_.HasParam()) return journal_.HasEntries() ? 1 : 0;
    // Each journal entry goes through StoreNow. Stored or already stored drops the entry, refused
    // moves it aside with the error text as the reason, and retry later stops the replay and
    // leaves that entry and the rest in order.
    return journal_.Replay([this](const CallTicket& ticket, const std::string& box, std::string* why) {
        switch (StoreNow(ticket, box.c_str())) {
            case StoreOutcome::Stored:
            case StoreOutcome::Duplicate:
                return CTicketJournal::Outcome::Stored;
            case StoreOutcome::Refused:
                *why = conn_.ErrorText();
                return CTicketJournal::Outcome::Rejected;
            case StoreOutcome::RetryLater:
                break;
        }
        return CTicketJournal::Outcome::Stop;
    });
}

int CDatabase::WriteSysLog(SysLogRecord& record) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // date_time is set on the caller's record, so the caller sees the stamp that was written.
    record.date_time = LocalTimeText();
    const std::string values = "'" + conn_.Escape(record.date_time) + "','" + conn_.Escape(record.user_id) +
                               "','" + conn_.Escape(record.oper_type) + "','" + conn_.Escape(record.memo) +
                               "'";
    // The memo goes to the level-1 log before the insert runs, whether or not the insert then
    // works.
    LogLevelMsg(1, "%s", record.memo.c_str());
    return Insert("tbl_sys_log (date_time,user_id,oper_type,memo)", values);
}
