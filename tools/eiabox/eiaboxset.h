#pragma once

#include "tools/eiabox/boxcommand.h"
#include "tools/eiabox/boxoutput.h"
#include "tools/eiabox/eiabox.h"
#include "tools/eiabox/eiaboxoptions.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// All boxes of one eiabox run and the loop that drives them: their sockets, one listener for the
// finds broadcast to port 3618, the timers of their calls and bills, and the command lines from
// the scenario file and standard input.
class EiaBoxSet {
public:
    using Clock = std::chrono::steady_clock;

    EiaBoxSet(const EiaBoxOptions& options, BoxOutput& out);

    // Binds every socket; false with the reason.
    bool Open(std::string& error);
    // Lines run in order before standard input is read.
    void AddScript(const std::vector<std::string>& lines);
    // Runs until quit, the end signal or a failed waitlink. The exit code: 0, or 1 when a command
    // failed.
    int Run(int inputFd);
    // Makes Run return; safe from a signal handler.
    void Stop() { stop_ = 1; }

private:
    void RunScript(Clock::time_point now);
    bool Execute(const std::string& line);
    EiaBox* Box(const std::string& name);
    void ReadInput();
    void OnListenerReadable();
    Clock::time_point NextDue() const;

    BoxOutput& out_;
    std::vector<std::unique_ptr<EiaBox>> boxes_;
    int listener_ = -1;               // 0.0.0.0:3618, shared with other box programs
    std::deque<std::string> script_;  // lines still to run
    std::size_t lineNumber_ = 0;
    std::optional<Clock::time_point> pausedUntil_;
    EiaBox* waitingFor_ = nullptr;  // waitlink: the box, until it links or pausedUntil_ passes
    int inputFd_ = -1;
    std::string inputHeld_;  // a partial line from the input
    bool failed_ = false;
    bool quit_ = false;
    volatile std::sig_atomic_t stop_ = 0;
};
