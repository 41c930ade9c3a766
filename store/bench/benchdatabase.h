#pragma once

#include <mysql.h>

#include <string>

// A database of a benchmark's own with the schema loaded: on the server K4200_BENCH_DB_SOCKET
// names (the current user must be able to create databases there), else on a server started on
// a temporary data folder. The end drops the database, stops a server it started and removes the
// folder. A connection or statement that fails ends the program with the server's error.
class BenchDatabase {
public:
    // program names the benchmark in error lines; prefix starts the database name.
    BenchDatabase(const std::string& program, const std::string& prefix);
    ~BenchDatabase();
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    bool Ready() const { return admin_ != nullptr; }
    const std::string& Folder() const { return folder_; }
    const std::string& Socket() const { return socket_; }
    const std::string& Name() const { return name_; }

    // A plain client connection to the database.
    MYSQL* Open(unsigned long flags = 0) const;
    // Runs the statements and discards every result.
    void Exec(MYSQL* handle, const std::string& sql) const;

private:
    MYSQL* Connect(const std::string& database, unsigned long flags) const;

    std::string program_;
    std::string folder_;
    std::string socket_;
    std::string name_;
    bool ownServer_ = false;
    MYSQL* admin_ = nullptr;
};
