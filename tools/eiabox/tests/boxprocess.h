#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The eiabox program running as a child: commands go to its standard input, its output lines
// (standard output and error together) are read as they come.
class BoxProcess {
public:
    using Ms = std::chrono::milliseconds;

    explicit BoxProcess(const std::vector<std::string>& args);
    ~BoxProcess();
    BoxProcess(const BoxProcess&) = delete;
    BoxProcess& operator=(const BoxProcess&) = delete;

    void Send(const std::string& line);
    // The first line (from the start of the output) containing text and coming after the line
    // with index from, waiting for it.
    std::optional<std::string> WaitLine(const std::string& text, Ms timeout, std::size_t from = 0);
    std::size_t Lines() const { return lines_.size(); }
    // Waits for the program to end by itself; its exit code, or none when it did not.
    std::optional<int> WaitExit(Ms timeout);
    std::string Output() const;

private:
    bool ReadSome(Ms timeout);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    bool ended_ = false;  // the output reached its end
    std::optional<int> exitCode_;
};
