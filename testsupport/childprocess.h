#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program running as a child: lines go to its standard input, its output lines (standard
// output and error together) are read as they come.
class ChildProcess {
public:
    using Ms = std::chrono::milliseconds;

    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Send(const std::string& line);
    // The first line after index from that contains text, waiting for it.
    std::optional<std::string> WaitLine(const std::string& text, Ms timeout, std::size_t from = 0);
    // Every line after index from that contains text, after reading what has arrived.
    std::vector<std::string> LinesWith(const std::string& text, std::size_t from = 0);
    std::size_t Lines();
    std::optional<int> WaitExit(Ms timeout);
    // Ends the program with SIGTERM and waits; its exit code.
    std::optional<int> Stop(Ms timeout = Ms(10000));
    std::string Output();
    pid_t Pid() const { return pid_; }

private:
    bool ReadSome(Ms timeout);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    bool ended_ = false;
    std::optional<int> exitCode_;
};
