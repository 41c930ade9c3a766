#pragma once

#include "testsupport/testsupport.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace storetest {

// A relay on a local socket of its own between the code under test and a database server, that
// can lose the answer to one statement or stop passing anything on: what a connection sees when
// the network or the server fails at the worst moment.
class SocketRelay {
public:
    explicit SocketRelay(std::string serverSocket);
    ~SocketRelay();
    SocketRelay(const SocketRelay&) = delete;
    SocketRelay& operator=(const SocketRelay&) = delete;

    // Where clients connect.
    const std::string& Socket() const { return socket_; }

    // The next statement whose text holds the marker reaches the server and runs; its answer is
    // thrown away and that connection closed.
    void LoseReplyTo(const std::string& marker);
    // Nothing more is passed on, on any connection, also new ones, until Resume.
    void Stall();
    void Resume();

private:
    void Run();

    testsupport::TempDir dir_;
    std::string serverSocket_;
    std::string socket_;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stalled_{false};
    std::mutex lock_;     // guards marker_
    std::string marker_;  // empty: no answer is lost
    std::thread thread_;
};

}  // namespace storetest
