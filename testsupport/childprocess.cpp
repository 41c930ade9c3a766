/*
 * Runs a program as a child process for tests that drive it line by line, with one pipe to its
 * standard input and one pipe carrying its standard output and error merged. Output is read
 * through poll without blocking and split at newlines into lines_, while an unfinished tail waits
 * in partial_; WaitLine, LinesWith and Lines search or count these lines. WaitExit reaps the child
 * and keeps its code in exitCode_, which Stop and the destructor check so that a reaped child is
 * never signalled.
 */
#include "testsupport/childprocess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    // O_CLOEXEC keeps every pipe end out of the child except the copies the dup2 actions place on
    // descriptors 0, 1 and 2.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so a read of output reaches end of file once the child's
    // copies close.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess() {
    if (!exitCode_ && pid_ > 0) {
        // SIGTERM first, then SIGKILL if the child hasn't ended within ten seconds.
        kill(pid_, SIGTERM);
        if (!WaitExit(Ms(10000))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

void ChildProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t written = write(input_, text.data(), text.size());
}

bool ChildProcess::ReadSome(Ms timeout) {
    if (ended_) return false;
    pollfd ready{output_, POLLIN, 0};
    // A zero or negative result from poll means nothing arrived in time, or poll failed.
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[8192];
    const ssize_t n = read(output_, buffer, sizeof(buffer));
    // A zero read is end of file; ended_ then stops every later poll and wait.
    if (n == 0) ended_ = true;
    if (n <= 0) return false;
    partial_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
    }
    return true;
}

std::optional<std::string> ChildProcess::WaitLine(const std::string& text, Ms timeout, std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (std::size_t i = from; i < lines_.size(); ++i) {
            if (lines_[i].find(text) != std::string::npos) return lines_[i];
        }
        const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ended_) return std::nullopt;
        // Waits in slices of at most 100 ms, and lines from `from` are searched again after each
        // slice; a 250 ms timeout gives waits of 100, 100 and 50 ms.
        ReadSome(std::min(left, Ms(100)));
    }
}

std::vector<std::string> ChildProcess::LinesWith(const std::string& text, std::size_t from) {
    while (ReadSome(Ms(0))) {
    }
    std::vector<std::string> found;
    for (std::size_t i = from; i < lines_.size(); ++i) {
        if (lines_[i].find(text) != std::string::npos) found.push_back(lines_[i]);
    }
    return found;
}

std::size_t ChildProcess::Lines() {
    while (ReadSome(Ms(0))) {
    }
    return lines_.size();
}

std::optional<int> ChildProcess::WaitExit(Ms timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exitCode_) {
        // Output is drained before each check, so a child blocked on a full pipe can still finish.
        while (ReadSome(Ms(0))) {
        }
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A child ended by a signal gets -1.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        ReadSome(Ms(20));
    }
    return exitCode_;
}

std::optional<int> ChildProcess::Stop(Ms timeout) {
    if (!exitCode_ && pid_ > 0) kill(pid_, SIGTERM);
    return WaitExit(timeout);
}

std::string ChildProcess::Output() {
    Lines();
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    // The unterminated tail comes last, without a newline.
    return text + partial_;
}
