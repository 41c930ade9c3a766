/*
 * Owns one MySQL client handle and runs text statements (Run, Send) and prepared statements with
 * string parameters (RunBound, SendBound), keeping the last error in errorNumber_ and errorText_.
 * Open stores the parameters and sets hasParam_, and from then on a dead connection can be
 * reopened with them. Outside a transaction, a connection found dead before a statement is
 * reopened first. One lost during a statement is reopened, and the statement is sent again only
 * when IsRepeatable judges that harmless. Inside a transaction nothing is reopened, and statements
 * fail until Commit or Rollback clears inTransaction_.
 */
#include "store/cdbconnection.h"

#include "common/cqx_debug.h"
#include "common/trace.h"
#include "store/sqltext.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <poll.h>

#include <cctype>
#include <type_traits>
#include <mutex>
#include <vector>

namespace {

// mysql_init is not thread-safe until the library is initialised; connections are opened on
// several threads (agent, maintenance, windows).
void InitClientLibrary() {
    // call_once makes mysql_library_init run exactly once, even when several threads build
    // connections at the same time.
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// An empty field becomes null, so the client library uses its default for it; text itself must not
// be null.
const char* OrNull(const char* text) {
    return text[0] != '\0' ? text : nullptr;
}

}  // namespace

CDbConnection::CDbConnection() {
    InitClientLibrary();
}

CDbConnection::~CDbConnection() {
    Close();
}

bool CDbConnection::Open(const database_param& param) {
    Close();
    param_ = param;
    hasParam_ = true;
    return Connect();
}

bool CDbConnection::Connect() {
    // The MYSQL block comes from CheckedAlloc so that the memory trace sees it; Close and the
    // failure path below release it with CheckedFree after mysql_close.
    void* block = CheckedAlloc(sizeof(MYSQL));
    if (block == nullptr) {
        TakeError(CR_OUT_OF_MEMORY, "out of memory");
        return false;
    }
    MemTraceNote("new mysql", block);
    MYSQL* handle = mysql_init(static_cast<MYSQL*>(block));
    mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The connect timeout is in seconds. Read and write timeouts are set only when non-zero, so 0
    // keeps the library default.
    const unsigned int timeout = 5;
    mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (param_.read_timeout != 0) mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &param_.read_timeout);
    if (param_.write_timeout != 0) mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &param_.write_timeout);
    // Reopening is done here, where it is known whether a statement may be sent again.
    const my_bool reconnect = 0;
    mysql_options(handle, MYSQL_OPT_RECONNECT, &reconnect);
    if (mysql_real_connect(handle, OrNull(param_.host), OrNull(param_.user), OrNull(param_.password),
                           OrNull(param_.database), param_.port, OrNull(param_.unix_socket),
                           param_.client_flag) == nullptr) {
        // The error is taken before mysql_close frees the handle that holds it.
        TakeError(mysql_errno(handle), mysql_error(handle));
        mysql_close(handle);
        MemTraceNote("delete mysql", block);
        CheckedFree(block);
        return false;
    }
    handle_ = handle;
    // A new connection has no open transaction.
    inTransaction_ = false;
    return true;
}

void CDbConnection::Close() {
    if (handle_ == nullptr) return;
    mysql_close(handle_);
    MemTraceNote("delete mysql", handle_);
    CheckedFree(handle_);
    handle_ = nullptr;
    inTransaction_ = false;
    // Clearing dead_ here lets the next Connect start clean.
    dead_ = false;
}

bool CDbConnection::Reopen() {
    // The lost statement's error is copied first, because Connect overwrites it on failure and the
    // log line should name the original loss.
    const unsigned lost = errorNumber_;
    const std::string lostText = errorText_;
    Close();
    const bool ok = Connect();
    // reopens_ counts successful reopens only.
    if (ok) ++reopens_;
    LogMsg("数据库连接已断开(%u %s),重新连接%s", lost, lostText.c_str(), ok ? "成功" : "失败");
    return ok;
}

bool CDbConnection::Run(std::string_view sql, MYSQL_RES** result) {
    if (result != nullptr) *result = nullptr;
    affectedRows_ = 0;
    // This happens only outside a transaction, because a reopen inside one would quietly drop the
    // statements that already ran in it.
    if (handle_ != nullptr && !inTransaction_ && (dead_ || DroppedWhileIdle())) {
        // Found dead before anything went out: reopening loses nothing.
        if (!dead_) TakeError(CR_SERVER_GONE_ERROR, "the server closed the connection");
        Close();
    }
    if (handle_ == nullptr) {
        // Never connected, or the last reopen failed: this statement gets one more try.
        if (!hasParam_) {
            TakeError(CR_CONNECTION_ERROR, "not connected");
            return false;
        }
        if (inTransaction_ || !Reopen()) return false;
        return Send(sql, result);
    }
    // Reaching here with dead_ set means a transaction is open, because outside one the dead
    // handle was already closed above.
    if (dead_) {
        // Inside the transaction the connection took with it.
        TakeError(CR_SERVER_GONE_ERROR, "the connection was lost inside the transaction");
        return false;
    }
    if (Send(sql, result)) return true;
    // Errors caused by the statement itself, such as a duplicate key, are returned unchanged.
    if (!IsConnectionError(errorNumber_)) return false;
    if (inTransaction_) return false;
    // The statement may have reached the server before the connection went: a change is not
    // sent again (it could run twice); the connection is reopened for the next statement.
    const unsigned lost = errorNumber_;
    const std::string lostText = errorText_;
    if (!Reopen()) return false;
    if (IsRepeatable(sql)) return Send(sql, result);
    // Example: an INSERT whose connection dropped is not sent again. After a successful reopen its
    // lost error is restored, so the caller sees a connection error and not the reopen's success.
    TakeError(lost, lostText.c_str());
    return false;
}

bool CDbConnection::RunBound(std::string_view sql, const std::vector<std::string>& params,
                             std::vector<std::vector<std::string>>& rows) {
    // Follows the same reopen rules as Run, with SendBound in place of Send.
    rows.clear();
    affectedRows_ = 0;
    if (handle_ != nullptr && !inTransaction_ && (dead_ || DroppedWhileIdle())) {
        if (!dead_) TakeError(CR_SERVER_GONE_ERROR, "the server closed the connection");
        Close();
    }
    if (handle_ == nullptr) {
        if (!hasParam_) {
            TakeError(CR_CONNECTION_ERROR, "not connected");
            return false;
        }
        if (inTransaction_ || !Reopen()) return false;
        return SendBound(sql, params, rows);
    }
    if (dead_) {
        TakeError(CR_SERVER_GONE_ERROR, "the connection was lost inside the transaction");
        return false;
    }
    if (SendBound(sql, params, rows)) return true;
    if (!IsConnectionError(errorNumber_) || inTransaction_) return false;
    const unsigned lost = errorNumber_;
    const std::string lostText = errorText_;
    if (!Reopen()) return false;
    if (IsRepeatable(sql)) return SendBound(sql, params, rows);
    TakeError(lost, lostText.c_str());
    return false;
}

bool CDbConnection::SendBound(std::string_view sql, const std::vector<std::string>& params,
                              std::vector<std::vector<std::string>>& rows) {
    rows.clear();
    MYSQL_STMT* stmt = mysql_stmt_init(handle_);
    if (stmt == nullptr) {
        TakeHandleError(mysql_errno(handle_), mysql_error(handle_));
        return false;
    }
    // Closer closes the statement on every return path, the early failures included.
    struct Closer {
        MYSQL_STMT* stmt;
        ~Closer() { mysql_stmt_close(stmt); }
    } closer{stmt};
    // fail takes the statement's error, which marks the connection dead when it was lost, and
    // leaves rows empty.
    auto fail = [&] {
        TakeHandleError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
        rows.clear();
        return false;
    };
    if (mysql_stmt_prepare(stmt, sql.data(), static_cast<unsigned long>(sql.size())) != 0) return fail();
    // The number of ? placeholders must equal params.size(), or nothing is executed.
    if (mysql_stmt_param_count(stmt) != params.size()) {
        TakeError(CR_PARAMS_NOT_BOUND, "the statement's placeholders do not match the values given");
        return false;
    }
    // Every parameter is bound as a string, and inLengths must outlive the execute, because each
    // bind points at its own entry.
    std::vector<MYSQL_BIND> in(params.size());
    std::vector<unsigned long> inLengths(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        inLengths[i] = static_cast<unsigned long>(params[i].size());
        in[i] = MYSQL_BIND{};
        in[i].buffer_type = MYSQL_TYPE_STRING;
        in[i].buffer = const_cast<char*>(params[i].data());
        in[i].buffer_length = inLengths[i];
        in[i].length = &inLengths[i];
    }
    // A statement without placeholders skips binding.
    if (!in.empty() && mysql_stmt_bind_param(stmt, in.data()) != 0) return fail();
    if (mysql_stmt_execute(stmt) != 0) return fail();
    // Null metadata means the statement returns no rows, as an UPDATE does, and rows stays empty.
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    if (meta != nullptr) {
        const unsigned columns = mysql_num_fields(meta);
        mysql_free_result(meta);
        using Flag = std::remove_pointer_t<decltype(MYSQL_BIND::is_null)>;
        // Each value lands in a small buffer first; a longer one is read again on its own. (Without
        // a buffer, numbers that the client library converts to text - DOUBLE, FLOAT - report no
        // length and would read as empty.)
        constexpr unsigned long kSmall = 64;
        std::vector<MYSQL_BIND> out(columns);
        std::vector<unsigned long> lengths(columns);
        std::vector<Flag> nulls(columns);
        std::vector<char> small(static_cast<std::size_t>(columns) * kSmall);
        for (unsigned c = 0; c < columns; ++c) {
            out[c] = MYSQL_BIND{};
            out[c].buffer_type = MYSQL_TYPE_STRING;
            out[c].buffer = small.data() + static_cast<std::size_t>(c) * kSmall;
            out[c].buffer_length = kSmall;
            out[c].length = &lengths[c];
            out[c].is_null = &nulls[c];
        }
        if (columns > 0 && mysql_stmt_bind_result(stmt, out.data()) != 0) return fail();
        for (;;) {
            // MYSQL_DATA_TRUNCATED is neither of the values tested here, so a row with a long
            // value is still read, with its full length in lengths.
            const int fetched = mysql_stmt_fetch(stmt);
            if (fetched == MYSQL_NO_DATA) break;
            if (fetched == 1) return fail();
            std::vector<std::string> row(columns);
            for (unsigned c = 0; c < columns; ++c) {
                // A NULL value and an empty value both stay as an empty string.
                if (nulls[c] || lengths[c] == 0) continue;
                // Example: a 10-byte value is copied from its slot, while a 100-byte value, or one
                // of exactly 64, is read again whole with mysql_stmt_fetch_column into a string of
                // its length.
                if (lengths[c] < kSmall) {
                    row[c].assign(small.data() + static_cast<std::size_t>(c) * kSmall, lengths[c]);
                    continue;
                }
                row[c].resize(lengths[c]);
                MYSQL_BIND one{};
                one.buffer_type = MYSQL_TYPE_STRING;
                one.buffer = row[c].data();
                one.buffer_length = lengths[c];
                if (mysql_stmt_fetch_column(stmt, &one, c, 0) != 0) return fail();
            }
            rows.push_back(std::move(row));
        }
    }
    // affectedRows_ counts the rows read, so it is 0 for a statement without a result set.
    affectedRows_ = rows.size();
    errorNumber_ = 0;
    errorText_.clear();
    return true;
}

bool CDbConnection::DroppedWhileIdle() const {
    const my_socket fd = mysql_get_socket(handle_);
    // The client library lets go of the socket when it sees the connection lost.
    if (fd < 0) return true;
    // A zero timeout means the check never waits, and POLLRDHUP also reports the peer closing its
    // end.
    pollfd probe{static_cast<int>(fd), POLLIN | POLLRDHUP, 0};
    // Between statements the server sends nothing; anything readable is its goodbye.
    return poll(&probe, 1, 0) > 0 && probe.revents != 0;
}

bool CDbConnection::IsRepeatable(std::string_view sql) {
    // Leading blanks and opening parentheses are skipped and the first word is lowercased.
    // Example: " (SELECT a FROM t)" gives "select", while "INSERT ..." gives "insert", which is
    // not repeatable.
    std::size_t begin = 0;
    while (begin < sql.size() && (sql[begin] == ' ' || sql[begin] == '\t' || sql[begin] == '\r' ||
                                  sql[begin] == '\n' || sql[begin] == '('))
        ++begin;
    std::size_t end = begin;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
    std::string word(sql.substr(begin, end - begin));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "select") {
        // SELECT ... INTO OUTFILE or FOR UPDATE also change or lock something; rare, but not
        // sent twice either.
        std::string rest(sql.substr(end));
        for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // " into " is matched anywhere, even inside a string literal, which can only make a
        // statement count as not repeatable.
        return rest.find(" into ") == std::string::npos && rest.find("for update") == std::string::npos;
    }
    // "start" is accepted because Begin runs START TRANSACTION before inTransaction_ is set;
    // COMMIT is not in the list.
    return word == "show" || word == "describe" || word == "desc" || word == "explain" || word == "start" ||
           word == "rollback";
}

bool CDbConnection::Send(std::string_view sql, MYSQL_RES** result) {
    affectedRows_ = 0;
    // The length is passed, so the statement may contain any bytes.
    if (mysql_real_query(handle_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        TakeHandleError(mysql_errno(handle_), mysql_error(handle_));
        return false;
    }
    MYSQL_RES* stored = mysql_store_result(handle_);
    // A null result with no fields is a statement that returns no rows, not an error.
    if (stored == nullptr && mysql_field_count(handle_) != 0) {
        TakeHandleError(mysql_errno(handle_), mysql_error(handle_));
        return false;
    }
    const my_ulonglong affected = mysql_affected_rows(handle_);
    // The library reports (my_ulonglong)-1 after some failures, and this is stored as 0.
    affectedRows_ = affected == static_cast<my_ulonglong>(-1) ? 0 : affected;
    // When the caller asks for no result, any rows that came back are freed here.
    if (result != nullptr) {
        *result = stored;
    } else if (stored != nullptr) {
        mysql_free_result(stored);
    }
    // Success clears the last error, so the error text after a success is empty.
    errorNumber_ = 0;
    errorText_.clear();
    return true;
}

bool CDbConnection::Begin() {
    // Calling Begin twice still opens only one transaction. START TRANSACTION runs while
    // inTransaction_ is false, so a dead connection may be reopened for it.
    if (inTransaction_) return true;
    if (!Run("START TRANSACTION")) return false;
    inTransaction_ = true;
    return true;
}

bool CDbConnection::Commit() {
    // Commit fails outside a transaction, and inTransaction_ is cleared even when COMMIT fails, so
    // later statements may reopen again.
    if (!inTransaction_) return false;
    const bool ok = Run("COMMIT");
    inTransaction_ = false;
    return ok;
}

void CDbConnection::Rollback() {
    if (!inTransaction_) return;
    // Keep the error of the statement that made the caller give up, not that of the rollback.
    const unsigned number = errorNumber_;
    const std::string text = errorText_;
    // A lost connection took the transaction with it; there is nobody to tell.
    if (handle_ != nullptr && !dead_) Run("ROLLBACK");
    inTransaction_ = false;
    errorNumber_ = number;
    errorText_ = text;
}

std::string CDbConnection::Escape(std::string_view text) {
    if (handle_ == nullptr) return SqlEscape(text);
    // Twice the length plus one is the most that mysql_real_escape_string can write.
    std::vector<char> buffer(text.size() * 2 + 1);
    const unsigned long n = mysql_real_escape_string(handle_, buffer.data(), text.data(),
                                                     static_cast<unsigned long>(text.size()));
    // On an error return, the text is escaped with SqlEscape instead of through the handle.
    if (n == static_cast<unsigned long>(-1)) return SqlEscape(text);
    return std::string(buffer.data(), n);
}

void CDbConnection::TakeError(unsigned number, const char* text) {
    errorNumber_ = number;
    // A null text is stored as empty.
    errorText_ = text != nullptr ? text : "";
}

void CDbConnection::TakeHandleError(unsigned number, const char* text) {
    TakeError(number, text);
    // Known dead from now on: the next statement goes out on a new connection, not into the void.
    if (IsLost(number)) dead_ = true;
}

// Only these errors mark the connection dead for the next statement; the wider IsConnectionError
// decides only whether Run and RunBound reopen after a failure.
bool CDbConnection::IsLost(unsigned error) {
    switch (error) {
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
        case ER_CONNECTION_KILLED:
        case ER_SERVER_SHUTDOWN:
            return true;
        default:
            return false;
    }
}

bool CDbConnection::IsConnectionError(unsigned error) {
    // Every client-side error number counts, CR_SERVER_LOST for example, plus the server codes
    // below. One of these, ER_CON_COUNT_ERROR, leads to a reopen without marking the connection
    // dead.
    if (error >= CR_MIN_ERROR && error <= CR_MAX_ERROR) return true;
    switch (error) {
        case ER_CON_COUNT_ERROR:
        case ER_SERVER_SHUTDOWN:
        case ER_ABORTING_CONNECTION:
        case ER_NET_READ_ERROR_FROM_PIPE:
        case ER_NET_FCNTL_ERROR:
        case ER_NET_PACKETS_OUT_OF_ORDER:
        case ER_NET_UNCOMPRESS_ERROR:
        case ER_NET_READ_ERROR:
        case ER_NET_READ_INTERRUPTED:
        case ER_NET_ERROR_ON_WRITE:
        case ER_NET_WRITE_INTERRUPTED:
        case ER_CONNECTION_KILLED:
            return true;
        default:
            return false;
    }
}
