/*
 * Provides the database side of the store's tests: it reads a server's client settings, connects
 * as an administrator, gives each test a uniquely named database, runs a private server through
 * the instance script and builds a sample call ticket. ServerAccessIn parses the [client] section
 * that SharedServer and PrivateServer rely on. TestDatabase opens an AdminConnection with no
 * default database, creates its database, loads the schema and optional seed through that
 * connection, and drops the database in its destructor. Failures are reported with ADD_FAILURE or
 * EXPECT, so a test fails rather than aborts, and the call returns an empty or false result.
 */
#include "testsupport/dbtestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace storetest {

namespace {

// Copies text into a fixed char array, cutting it at N - 1 characters and always writing the
// terminator, since strncpy leaves none when the text fills the array; e.g. a 4-byte field given
// "8801" holds "880".
template <std::size_t N>
void Put(char (&field)[N], const char* text) {
    strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

// Sets what the instance script reads before each run: the data folder, fixed values for the other
// K4200_DB variables and the password hash built in at compile time. setenv overwrites the
// process-wide values, so each Script call points the environment at its own server's folder.
void SetScriptEnvironment(const std::string& folder) {
    setenv("K4200_DB_DIR", folder.c_str(), 1);
    setenv("K4200_DB_SETTINGS", "0", 1);
    setenv("K4200_DB_SMALL", "1", 1);
    setenv("K4200_PWHASH", K4200_PWHASH, 1);
}

}  // namespace

// Scans k4200.cnf line by line and tracks whether the last section header was exactly [client];
// only lines inside that section set socket= and user=, and a later duplicate key overrides an
// earlier one. A missing file reads as empty text, so both fields stay empty and a failure is
// added.
ServerAccess ServerAccessIn(const std::string& folder) {
    ServerAccess access;
    const std::string settings = testsupport::ReadFile(folder + "/k4200.cnf");
    bool client = false;
    std::string::size_type start = 0;
    while (start < settings.size()) {
        std::string::size_type end = settings.find('\n', start);
        if (end == std::string::npos) end = settings.size();
        const std::string line = settings.substr(start, end - start);
        start = end + 1;
        // Any other header, e.g. [mysqld], turns client off, so that section's socket= line is
        // ignored.
        if (!line.empty() && line[0] == '[') client = line == "[client]";
        if (!client) continue;
        // rfind at position 0 only tests for a prefix; substr(7) drops the seven characters of
        // "socket=".
        if (line.rfind("socket=", 0) == 0) access.socket = line.substr(7);
        if (line.rfind("user=", 0) == 0) access.user = line.substr(5);
    }
    if (access.socket.empty() || access.user.empty()) {
        ADD_FAILURE() << "no client socket and user in " << folder << "/k4200.cnf";
    }
    return access;
}

ServerAccess SharedServer() {
    const char* folder = getenv("K4200_TEST_DB_DIR");
    // An unset or empty variable fails the test and returns an empty ServerAccess instead of
    // reading "/k4200.cnf" from the root folder.
    if (folder == nullptr || *folder == '\0') {
        ADD_FAILURE() << "K4200_TEST_DB_DIR is not set: run the database tests through ctest";
        return {};
    }
    return ServerAccessIn(folder);
}

std::string SchemaSql() {
    return testsupport::ReadFile(K4200_SCHEMA_SQL);
}
std::string SeedSql() {
    return testsupport::ReadFile(K4200_SEED_SQL);
}

// Connects over the Unix socket with no host and no password, to database when one is given and to
// no default database otherwise. CLIENT_MULTI_STATEMENTS lets Exec send several statements
// separated by semicolons. A failed connection is only reported; the handle is kept and later
// calls use it.
AdminConnection::AdminConnection(const ServerAccess& server, const std::string& database) {
    handle_ = mysql_init(nullptr);
    mysql_options(handle_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Tests restart servers under this connection; it only checks data, so it may reconnect.
    const my_bool reconnect = 1;
    mysql_options(handle_, MYSQL_OPT_RECONNECT, &reconnect);
    if (mysql_real_connect(handle_, nullptr, server.user.c_str(), nullptr,
                           database.empty() ? nullptr : database.c_str(), 0, server.socket.c_str(),
                           CLIENT_MULTI_STATEMENTS) == nullptr) {
        ADD_FAILURE() << "cannot connect to the test server at " << server.socket << " as " << server.user
                      << ": " << mysql_error(handle_);
    }
}

AdminConnection::~AdminConnection() {
    mysql_close(handle_);
}

// Runs a whole script: after the first statement, each further result is fetched and freed, and
// mysql_next_result returns 0 while more follow, -1 at the end and a positive value when a later
// statement failed. Every result must be read before the connection takes the next query.
bool AdminConnection::Exec(const std::string& sql) {
    if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << mysql_error(handle_) << "\n in: " << sql.substr(0, 300);
        return false;
    }
    int status;
    do {
        // Statements without a result set give null here and need no freeing.
        if (MYSQL_RES* result = mysql_store_result(handle_)) mysql_free_result(result);
        status = mysql_next_result(handle_);
    } while (status == 0);
    if (status > 0) {
        ADD_FAILURE() << mysql_error(handle_) << "\n in: " << sql.substr(0, 300);
        return false;
    }
    return true;
}

// Copies every row of the first result set into strings, using the column lengths so values
// holding zero bytes survive, and writes SQL NULL as "<null>". Further result sets from a
// multi-statement query are drained and discarded, which keeps the connection usable.
Rows AdminConnection::Query(const std::string& sql) {
    Rows rows;
    if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << mysql_error(handle_) << "\n in: " << sql;
        return rows;
    }
    MYSQL_RES* result = mysql_store_result(handle_);
    // A statement without result rows, such as an UPDATE, gives no result set and an empty Rows.
    if (result == nullptr) return rows;
    const unsigned fields = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        std::vector<std::string> values;
        for (unsigned i = 0; i < fields; ++i) {
            values.push_back(row[i] != nullptr ? std::string(row[i], lengths[i]) : "<null>");
        }
        rows.push_back(std::move(values));
    }
    mysql_free_result(result);
    while (mysql_next_result(handle_) == 0) {
        if (MYSQL_RES* more = mysql_store_result(handle_)) mysql_free_result(more);
    }
    return rows;
}

std::string AdminConnection::Scalar(const std::string& sql) {
    Rows rows = Query(sql);
    if (rows.empty() || rows[0].empty()) return "<none>";
    return rows[0][0];
}

namespace {

// Joins the process id and a per-process counter, e.g. k4200t_4711_0 and then k4200t_4711_1, so
// databases made by concurrent test processes, or by several objects in one process, get different
// names; the counter is atomic, so threads get different values too.
std::string UniqueName() {
    static std::atomic<int> counter{0};
    return "k4200t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

}  // namespace

// admin_ is declared after name_, so the name exists when the connection opens; the connection has
// no default database because the database must be created before the USE. The first Exec drops
// any leftover database of that name, creates it and selects it, so the schema and seed statements
// land in it.
TestDatabase::TestDatabase(const ServerAccess& server, bool seed)
    : server_(server), name_(UniqueName()), admin_(server) {
    admin_.Exec("DROP DATABASE IF EXISTS `" + name_ + "`; CREATE DATABASE `" + name_ +
                "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci; USE `" + name_ + "`;");
    admin_.Exec(SchemaSql());
    if (seed) admin_.Exec(SeedSql());
}

TestDatabase::~TestDatabase() {
    admin_.Exec("DROP DATABASE IF EXISTS `" + name_ + "`");
}

database_param TestDatabase::Param() const {
    return SocketDbParam(server_.socket, server_.user, name_);
}

// dir_ is declared before folder_ and socket_, so the temporary folder exists when their paths are
// built. A failed start is only an expected failure, so the object is still constructed and Script
// can be called on it.
PrivateServer::PrivateServer() : folder_(dir_ / "db"), socket_(folder_ + "/mysqld.sock") {
    EXPECT_TRUE(Start());
}

PrivateServer::~PrivateServer() {
    Stop();
}

testsupport::RunResult PrivateServer::Script(const std::vector<std::string>& args) {
    SetScriptEnvironment(folder_);
    return testsupport::Run(K4200_DB_SCRIPT, args);
}

// Exit status 0 counts as success; otherwise the script's output is attached to the failure
// message.
bool PrivateServer::Start() {
    testsupport::RunResult result = Script({"start"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.exitCode == 0;
}

bool PrivateServer::Stop() {
    testsupport::RunResult result = Script({"stop"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.exitCode == 0;
}

// Each field gets a fixed value. called is "010" followed by csn padded to eight digits, e.g. csn
// 42 gives "01000000042", and snprintf cuts it to the field's size. total_fee 91.5 equals rate
// 30.5 times counter 3, and time_span of 125 seconds matches stime_span 00:02:05 and the span from
// 10:10:25 to 10:12:30.
CallTicket SampleTicket(std::uint32_t csn) {
    CallTicket t;
    Put(t.eia_name, "ignored: the box name is passed on its own");
    t.csn = csn;
    t.eia_no = 7;
    t.port_no = 3;
    t.valid_flag = 1;
    Put(t.caller, "8801");
    snprintf(t.called, sizeof(t.called), "010%08u", csn);
    Put(t.recv_time, "2024-05-06 10:12:30");
    Put(t.start_time, "2024-05-06 10:10:25");
    Put(t.end_time, "2024-05-06 10:12:30");
    t.time_span = 125;
    Put(t.stime_span, "00:02:05");
    Put(t.call_type, "TH003");
    Put(t.address, "北京");
    t.rate = 30.5;
    t.counter = 3;
    t.total_fee = 91.5;
    t.frame_kind = EIA_BILL_ACCOUNT_OFF;
    return t;
}

}  // namespace storetest
