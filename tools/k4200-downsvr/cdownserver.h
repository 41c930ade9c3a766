#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A download server for installers and tests: answers version queries over UDP with the version
// it offers and serves the files of one folder over TCP, in the packets of the download protocol.
// Only plain files directly in the folder are served; any other name gets a failure answer.
class CDownServer {
public:
    struct Options {
        std::string folder;
        std::string version;  // offered as the newest version
        std::string address = "0.0.0.0";
        std::uint16_t port = 4965;  // UDP and TCP
        bool keepAsking = false;    // the version answer's flag
        bool sendModes = true;      // false: every file record carries mode 0, as the shops' server sends it
    };

    explicit CDownServer(const Options& options);
    ~CDownServer();
    CDownServer(const CDownServer&) = delete;
    CDownServer& operator=(const CDownServer&) = delete;

    // Binds both sockets and starts serving; false with the reason in Error().
    bool Start();
    void Stop();
    const std::string& Error() const { return error_; }

    unsigned Queries() const { return queries_; }
    // The file names asked for, in order.
    std::vector<std::string> Requests();

private:
    void ServeDatagrams();
    void Accept();
    void Serve(int fd);
    std::vector<std::uint8_t> Answer(const std::string& name);

    Options options_;
    std::string error_;
    int udp_ = -1;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<unsigned> queries_{0};
    std::mutex lock_;  // requests_ and connections_
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_;
    std::thread udpThread_;
    std::thread acceptThread_;
};
