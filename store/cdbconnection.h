#pragma once

#include "store/database_param.h"

#include <mysql.h>

#include <string>
#include <string_view>
#include <vector>

// One connection to the database server, shared by CDatabase and CDBOper.
//
// It keeps the connection values of the last Open, so that a connection the server dropped
// (server restarted, connection killed, network gone) is reopened once before a failure is
// reported. A statement is sent again on the new connection only when that cannot do it twice:
// the old connection was found dead before the statement went out, or the statement only reads
// (SELECT, SHOW, ...). A change whose answer was lost may have run, so the caller sees that
// failure instead of a second run. Inside a transaction nothing is re-sent: the server has
// rolled the transaction back with the lost connection, so the caller must see the failure.
// A connection once seen lost is known dead: nothing more goes out on it, and the first
// statement after the transaction (its own failure's log row, say) goes out on a new one.
//
// The MySQL handle is a checked block (memory notes "new mysql" / "delete mysql"). Not
// thread-safe; the owner serialises its use.
class CDbConnection {
public:
    CDbConnection();
    ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    // Connects with the values (utf8mb4). true on success; the values are kept either way, so a
    // later statement can try again.
    bool Open(const database_param& param);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // Whether Open was ever called (there are values to reopen with).
    bool HasParam() const { return hasParam_; }
    const database_param& Param() const { return param_; }

    // Sends one statement and reads its whole answer; true when the server accepted it. With
    // result given, a result set goes there (null for statements without one) and belongs to
    // the caller (mysql_free_result); without, it is discarded.
    bool Run(std::string_view sql, MYSQL_RES** result = nullptr);
    // Runs a reading statement whose "?" placeholders take the texts of params as bound values,
    // so no value is ever part of the statement text. rows gets every row, a NULL as an empty
    // text. Reopens a lost connection like Run.
    bool RunBound(std::string_view sql, const std::vector<std::string>& params,
                  std::vector<std::vector<std::string>>& rows);

    // START TRANSACTION / COMMIT / ROLLBACK. Begin may reopen a lost connection first.
    bool Begin();
    bool Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // The text escaped for use between single quotes on this connection.
    std::string Escape(std::string_view text);

    // The error of the last failed call, kept when the handle is gone.
    const std::string& ErrorText() const { return errorText_; }
    unsigned ErrorNumber() const { return errorNumber_; }

    // How many times a lost connection was reopened.
    unsigned long Reopens() const { return reopens_; }
    // Rows the last successful statement changed (inserted, updated, deleted; for a SELECT the
    // rows it returned); 0 after a failed one.
    unsigned long long AffectedRows() const { return affectedRows_; }

    // The error means the server could not be reached or dropped the connection.
    static bool IsConnectionError(unsigned error);
    // Running the statement twice does no harm: it reads, or only opens or ends a transaction
    // without committing one.
    static bool IsRepeatable(std::string_view sql);

private:
    bool Connect();
    bool Reopen();
    bool Send(std::string_view sql, MYSQL_RES** result);
    bool SendBound(std::string_view sql, const std::vector<std::string>& params,
                   std::vector<std::vector<std::string>>& rows);
    // The server closed the connection (or said something unasked) while it was idle, or the
    // client library already let go of its socket.
    bool DroppedWhileIdle() const;
    void TakeError(unsigned number, const char* text);
    // An error the handle reported; one that says the connection is gone marks it dead.
    void TakeHandleError(unsigned number, const char* text);
    // The error says this connection is gone (not merely that a statement failed).
    static bool IsLost(unsigned error);

    MYSQL* handle_ = nullptr;
    database_param param_{};
    bool hasParam_ = false;
    bool inTransaction_ = false;
    // A statement saw the connection lost: nothing more is sent on this handle, and the first
    // statement outside a transaction reopens it.
    bool dead_ = false;
    std::string errorText_;
    unsigned errorNumber_ = 0;
    unsigned long reopens_ = 0;
    unsigned long long affectedRows_ = 0;
};
