/*
 * Runs one database server per chain test through the scripts/db tool. The server lives in its own
 * temporary folder, is started on a free loopback TCP port by the constructor and is stopped by
 * the destructor. Every tool call gets the environment that names the folder and the shop number.
 */
#include "chain/tests/chainserver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

// Binding port 0 lets the kernel choose a free port, which getsockname reports. The function
// returns 0 if the socket, bind or lookup fails.
int UnusedLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) close(fd);
    return port;
}

ChainServer::ChainServer(int shop) : shop_(shop), port_(UnusedLoopbackPort()), folder_(dir_ / "db") {
    EXPECT_TRUE(Start());
}

ChainServer::~ChainServer() {
    Stop();
}

testsupport::RunResult ChainServer::Script(const std::vector<std::string>& args) {
    // All five variables are rewritten on every call, so one server's leftover values never reach
    // another's run. Only the shop number is cleared afterwards.
    setenv("K4200_DB_DIR", folder_.c_str(), 1);
    setenv("K4200_DB_SETTINGS", "0", 1);
    setenv("K4200_DB_SMALL", "1", 1);
    setenv("K4200_PWHASH", K4200_PWHASH, 1);
    setenv("K4200_SHOP_NUMBER", std::to_string(shop_).c_str(), 1);
    testsupport::RunResult result = testsupport::Run(K4200_DB_SCRIPT, args);
    unsetenv("K4200_SHOP_NUMBER");
    return result;
}

bool ChainServer::Start() {
    testsupport::RunResult result = Script({"start", "--tcp", std::to_string(port_)});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.exitCode == 0;
}

bool ChainServer::Stop() {
    testsupport::RunResult result = Script({"stop"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.exitCode == 0;
}

database_param ChainServer::Param(const std::string& schema) const {
    storetest::ServerAccess access = Access();
    return SocketDbParam(access.socket, access.user, schema);
}
