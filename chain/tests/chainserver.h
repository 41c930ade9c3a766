#pragma once

#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <string>
#include <vector>

// A database server of a chain test: scripts/db on a folder of its own, listening on a loopback
// port as well, numbered as a shop (1-999) or not (0: the head office). Stopped and removed at
// the end.
class ChainServer {
public:
    explicit ChainServer(int shop);
    ~ChainServer();
    ChainServer(const ChainServer&) = delete;
    ChainServer& operator=(const ChainServer&) = delete;

    bool Start();
    bool Stop();
    testsupport::RunResult Script(const std::vector<std::string>& args);
    int Port() const { return port_; }
    int Shop() const { return shop_; }
    storetest::ServerAccess Access() const { return storetest::ServerAccessIn(folder_); }
    // The owner's connection values, on schema.
    database_param Param(const std::string& schema = "ipdb") const;

private:
    int shop_;
    int port_;
    testsupport::TempDir dir_;
    std::string folder_;
};

// A port on 127.0.0.1 that nothing listens on at the moment.
int UnusedLoopbackPort();
