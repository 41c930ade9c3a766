#pragma once

#include "store/database_param.h"

#include <mysql.h>

#include <map>
#include <string>
#include <vector>

// One plain connection for the chain's set-up statements, which are administration (channels,
// accounts, triggers) rather than the program's table work. Keeps the server's last message.
class CSqlSession {
public:
    using Row = std::map<std::string, std::string>;

    CSqlSession() = default;
    ~CSqlSession();
    CSqlSession(const CSqlSession&) = delete;
    CSqlSession& operator=(const CSqlSession&) = delete;

    bool Connect(const database_param& param);
    bool Exec(const std::string& sql);
    // Rows by column name; NULL reads as "".
    bool Query(const std::string& sql, std::vector<Row>* rows);
    // 'text' with its characters escaped for this connection.
    std::string Quote(const std::string& text);
    const std::string& Error() const { return error_; }
    unsigned ErrorNumber() const { return errno_; }

private:
    bool Fail();
    MYSQL* handle_ = nullptr;
    std::string error_;
    unsigned errno_ = 0;
};
