#pragma once

#include "frames/callticket.h"
#include "store/database_param.h"
#include "testsupport/testsupport.h"

#include <mysql.h>

#include <cstdint>
#include <string>
#include <vector>

// Real database servers for the store's tests.
namespace storetest {

using Rows = std::vector<std::vector<std::string>>;

// How to reach a test server: its socket, and the account of the user who started it, which the
// server lets in over the socket without a password. Tests name that account always: inside a
// user namespace the process's own name (root) is not the one the server sees.
struct ServerAccess {
    std::string socket;
    std::string user;
};

// What the instance script wrote for clients into a server's folder (its [client] settings).
ServerAccess ServerAccessIn(const std::string& folder);
// The run's shared server, started by the store_db fixture in the folder $K4200_TEST_DB_DIR.
ServerAccess SharedServer();

// A plain client connection for setting up and checking data behind the code under test. Runs
// several statements in one call. Failures are reported as test failures.
class AdminConnection {
public:
    explicit AdminConnection(const ServerAccess& server, const std::string& database = std::string());
    ~AdminConnection();
    AdminConnection(const AdminConnection&) = delete;
    AdminConnection& operator=(const AdminConnection&) = delete;

    bool Exec(const std::string& sql);
    Rows Query(const std::string& sql);
    // First column of the first row, or "<none>".
    std::string Scalar(const std::string& sql);

private:
    MYSQL* handle_ = nullptr;
};

// A database of its own on a server, holding the schema (and the seed codes), dropped at the
// end, so tests that change data can run in parallel.
class TestDatabase {
public:
    explicit TestDatabase(const ServerAccess& server = SharedServer(), bool seed = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Socket() const { return server_.socket; }
    const ServerAccess& Server() const { return server_; }
    // Values to connect to this database as the server's user over the socket.
    database_param Param() const;

    bool Exec(const std::string& sql) { return admin_.Exec(sql); }
    Rows Query(const std::string& sql) { return admin_.Query(sql); }
    std::string Scalar(const std::string& sql) { return admin_.Scalar(sql); }

private:
    ServerAccess server_;
    std::string name_;
    AdminConnection admin_;
};

// A server of the test's own (scripts/db on a temporary data folder), for tests that stop and
// start it. Created and started by the constructor; stopped and removed by the destructor.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool Start();
    bool Stop();
    const std::string& Socket() const { return socket_; }
    ServerAccess Access() const { return ServerAccessIn(folder_); }
    const std::string& Folder() const { return folder_; }
    // scripts/db with the arguments, on this server's data folder.
    testsupport::RunResult Script(const std::vector<std::string>& args);

private:
    testsupport::TempDir dir_;
    std::string folder_;
    std::string socket_;
};

// The schema and seed files.
std::string SchemaSql();
std::string SeedSql();

// An ended call with every field the store writes set to a distinct value.
CallTicket SampleTicket(std::uint32_t csn);

}  // namespace storetest
