#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Connection values of one database connection, as read from the database key of the settings
// store. Text fields always hold a NUL-terminated string.
constexpr std::size_t kDbParamTextSize = 1024;

struct database_param {
    char host[kDbParamTextSize] = {};  // empty: this computer
    char user[kDbParamTextSize] = {};
    char password[kDbParamTextSize] = {};  // in clear (descrambled)
    char database[kDbParamTextSize] = {};  // schema name, normally "ipdb"
    std::uint32_t port = 3306;
    char unix_socket[kDbParamTextSize] = {};  // empty: the client library's default
    std::uint32_t client_flag = 0;
    // Seconds a statement may wait on the server before it fails (0: no limit). A stalled server
    // must show up as a failed statement, not as a thread that hangs.
    std::uint32_t read_timeout = 30;
    std::uint32_t write_timeout = 30;
};

// Copies text into one of the fields, cut to fit.
void SetDbParamText(char (&field)[kDbParamTextSize], const std::string& text);

// Connection values for a server reached over a local socket.
database_param SocketDbParam(const std::string& socketPath, const std::string& user,
                             const std::string& database);
