/*
 * Wraps one client-library handle: Connect opens it, and Exec and Query run statements on it.
 * Every failing library call goes through Fail, which records the server's message and number for
 * Error and ErrorNumber. After a failed Connect the handle is null, so later calls return false
 * and the stored message stays that of the connect.
 */
#include "chain/csqlsession.h"

CSqlSession::~CSqlSession() {
    if (handle_) mysql_close(handle_);
}

bool CSqlSession::Fail() {
    // Returns false so callers can end with return Fail(); with no handle only mysql_init can have
    // failed, hence the fixed text and number 0.
    error_ = handle_ ? mysql_error(handle_) : "out of memory";
    errno_ = handle_ ? mysql_errno(handle_) : 0;
    return false;
}

bool CSqlSession::Connect(const database_param& param) {
    // Reconnecting closes the earlier handle first, so a session never holds two.
    if (handle_) mysql_close(handle_);
    handle_ = mysql_init(nullptr);
    if (!handle_) return Fail();
    mysql_options(handle_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(handle_, MYSQL_OPT_READ_TIMEOUT, &param.read_timeout);
    mysql_options(handle_, MYSQL_OPT_WRITE_TIMEOUT, &param.write_timeout);
    // Empty strings become null pointers, letting the library use its defaults for socket, host
    // and database.
    const char* socket = param.unix_socket[0] ? param.unix_socket : nullptr;
    const char* host = param.host[0] ? param.host : nullptr;
    const char* database = param.database[0] ? param.database : nullptr;
    if (!mysql_real_connect(handle_, host, param.user, param.password, database, param.port, socket, 0)) {
        Fail();
        mysql_close(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

bool CSqlSession::Exec(const std::string& sql) {
    if (!handle_) return false;
    if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) return Fail();
    // Any result a statement returns is read and freed, so the next statement on the handle can
    // run.
    MYSQL_RES* result = mysql_store_result(handle_);
    if (result) mysql_free_result(result);
    return true;
}

bool CSqlSession::Query(const std::string& sql, std::vector<Row>* rows) {
    rows->clear();
    if (!handle_) return false;
    if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) return Fail();
    MYSQL_RES* result = mysql_store_result(handle_);
    // No result with zero fields means a statement without rows, which succeeds with rows empty;
    // no result where fields were expected is an error.
    if (!result) return mysql_field_count(handle_) == 0 || Fail();
    unsigned count = mysql_num_fields(result);
    MYSQL_FIELD* fields = mysql_fetch_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        unsigned long* lengths = mysql_fetch_lengths(result);
        Row out;
        for (unsigned i = 0; i < count; ++i) {
            // A duplicate column name keeps the later column's value.
            out[fields[i].name] = row[i] ? std::string(row[i], lengths[i]) : std::string();
        }
        rows->push_back(std::move(out));
    }
    mysql_free_result(result);
    return true;
}

std::string CSqlSession::Quote(const std::string& text) {
    // The escape function may write two bytes per input byte plus a terminator, so the buffer is
    // 2n+1 long and then cut to the length it returns.
    std::string out(text.size() * 2 + 1, '\0');
    unsigned long n = handle_ ? mysql_real_escape_string(handle_, out.data(), text.data(), text.size()) : 0;
    out.resize(n);
    return "'" + out + "'";
}
