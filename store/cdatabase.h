#pragma once

#include "common/cqx_debug.h"
#include "frames/callticket.h"
#include "store/cdbconnection.h"
#include "store/cticketjournal.h"
#include "store/database_param.h"
#include "store/queryparam.h"
#include "store/syslogrecord.h"

#include <mysql.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Results of InsertRow and StoreTicket.
constexpr int kDbFailed = 0;
constexpr int kDbDone = 1;
constexpr int kDbDuplicate = 2;
constexpr int kDbHeld = 3;      // StoreTicket: not in the database yet, but safe in the ticket journal
constexpr int kDbRejected = 4;  // StoreTicket: refused for good, kept aside in the rejected file

// A database connection with the statement builders for tickets, the duplicate check and the
// operation log; used by the agent, the tariff engine and the maintenance thread, each with its
// own object.
//
// Ended-call tickets are never lost: on the connection that owns the ticket journal (the
// agent's), a ticket that cannot be stored because the database cannot be reached goes into
// the journal (synced to disk before StoreTicket returns) and is stored when the database
// answers again (before the next ticket, at the next Connect, or on ReplayTicketJournal). The
// duplicate check makes storing a ticket twice harmless. Every other connection has no journal
// and neither reads nor writes it.
//
// Every operation takes the object's lock, so the agent's listener and GUI threads may both
// store tickets. A Query/FetchRow sequence is only consistent on one thread at a time.
class CDatabase : public CQXChecked<CDatabase> {
public:
    // Without a journal: a ticket that cannot be stored is reported as failed.
    CDatabase();
    // With the ticket journal at that path; only the connection that answers the boxes owns one.
    explicit CDatabase(std::string journalPath);
    virtual ~CDatabase();

    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // 1 on success (the values are kept, and tickets waiting in the journal are stored), else 0.
    // The values are kept for reopening in either case.
    int Connect(const database_param& param);

    // 1 with the result kept (replacing the one kept before), 0 on error.
    int Query(const char* statement);
    int Query(const std::string& statement) { return Query(statement.c_str()); }
    // The next row of the kept result, or null.
    MYSQL_ROW FetchRow();
    void FreeResult();
    unsigned long long NumRows();
    unsigned NumFields();

    // "select * from <tab_name>", result kept; 1 or 0.
    int SelectAll(const QueryParam& pPara);
    // "delete from <tab_name> where <where_def>"; 1 or 0.
    int DeleteWhere(const QueryParam& pPara);
    // "insert LOW_PRIORITY into <tab_name> values(<insert_val>)"; 1, 2 on a duplicate key, or 0.
    int InsertRow(const QueryParam& pPara);

    // The error text of the last statement.
    std::string ErrorText();

    // Inserts the ticket's duplicate-check key; the result of InsertRow.
    int InsertDupCheck(const CallTicket& ticket);
    // Stores an ended call as a tbl_ticket row under the box name, together with its
    // duplicate-check key in one transaction. kDbDone stored, kDbDuplicate stored before,
    // kDbHeld held in the journal until the database can be reached, kDbRejected refused by the
    // database for good and written to the journal's rejected file, kDbFailed kept nowhere.
    int StoreTicket(const CallTicket& ticket, const char* eiaName);
    // One ticket of a group with its box name.
    using GroupTicket = CTicketJournal::Entry;
    // Stores a group of ended calls as StoreTicket stores one, in one transaction with one
    // statement for all their keys and one for all their tickets; the result of each, in order.
    // A call found twice in the group is stored once, its later copies count as duplicates (or
    // share the first copy's fate when it was not stored). When the group cannot be stored for
    // want of the database, every call of it is held in the journal with one sync; a ticket the
    // database refuses for good costs the group its one statement, and the calls are then stored
    // one by one, so only that ticket is put aside.
    std::vector<int> StoreTickets(const std::vector<GroupTicket>& group);
    // Writes an operation-log row stamped with the local time (set in record.date_time), and
    // the memo to the daily log. The result of InsertRow.
    int WriteSysLog(SysLogRecord& record);

    // The text escaped for use between single quotes.
    std::string Escape(std::string_view text);

    // Stores the tickets waiting in the journal, in order. The number still waiting, or -1 when
    // the journal could not be read or rewritten.
    long ReplayTicketJournal();
    CTicketJournal& Journal() { return journal_; }

    // The duplicate-check key of a ticket: the box's own end time (the end time for a ticket the
    // program made), box number and port (two digits at least) and called number.
    static std::string DupCheckKey(const CallTicket& ticket);

    // For the transaction guard; the caller serialises its use.
    CDbConnection& Connection() { return conn_; }

private:
    enum class StoreOutcome { Stored, Duplicate, RetryLater, Refused };

    StoreOutcome StoreNow(const CallTicket& ticket, const char* eiaName);
    std::string TicketValues(const CallTicket& ticket, const char* eiaName);
    StoreOutcome StoreGroupNow(const std::vector<GroupTicket>& group, const std::vector<std::string>& keys,
                               const std::vector<std::size_t>& firsts, std::vector<int>& results);
    void StoreOneByOne(const std::vector<GroupTicket>& group, const std::vector<std::size_t>& firsts,
                       std::vector<int>& results);
    void HoldAll(const std::vector<GroupTicket>& group, const std::vector<std::size_t>& which,
                 std::vector<int>& results);
    int Reject(const CallTicket& ticket, const char* eiaName);
    StoreOutcome FailureOutcome() const;
    int Hold(const CallTicket& ticket, const char* eiaName);
    long ReplayLocked();
    int Insert(std::string_view table, std::string_view values);
    int RunInsert(const char* table, const char* values);

    std::recursive_mutex lock_;  // guards everything below
    CDbConnection conn_;
    MYSQL_RES* result_ = nullptr;
    MYSQL_ROW row_ = nullptr;
    database_param param_{};  // the values of the last successful Connect
    CTicketJournal journal_;
};
