#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A download server that misbehaves on purpose: it offers a newer version over UDP and, over
// TCP, either never answers a file request (Stall) or answers each with a file of another name
// (WrongName).
class ScriptedServer {
public:
    enum class Mode { Stall, WrongName };

    ScriptedServer(std::uint16_t port, Mode mode, const std::string& answerName = "other.txt");
    ~ScriptedServer();

    // The file names asked for so far.
    std::vector<std::string> Requests();
    // Waits until a request for name has arrived.
    bool WaitRequest(const std::string& name, int timeoutMs);

private:
    void Run();

    std::uint16_t port_;
    Mode mode_;
    std::string answerName_;
    int udp_ = -1;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
