/*
 * Copies text into database_param's fixed fields and builds the connection values for a server
 * reached over a local socket.
 */
#include "store/database_param.h"

#include <cstring>

void SetDbParamText(char (&field)[kDbParamTextSize], const std::string& text) {
    // At most 1023 bytes are copied, so the NUL always fits; a 2000-byte text keeps its first 1023
    // bytes.
    const std::size_t n = text.size() < kDbParamTextSize - 1 ? text.size() : kDbParamTextSize - 1;
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

database_param SocketDbParam(const std::string& socketPath, const std::string& user,
                             const std::string& database) {
    database_param param;
    SetDbParamText(param.unix_socket, socketPath);
    SetDbParamText(param.user, user);
    SetDbParamText(param.database, database);
    return param;
}
