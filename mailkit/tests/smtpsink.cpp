/*
 * Runs smtpsink.py as a child process that writes into a private temporary folder, and learns its
 * state only from files there: "ready" once it serves, and a folder named 1, 2, … for each
 * accepted mail.
 */
#include "mailkit/tests/smtpsink.h"

#include <chrono>
#include <thread>

SmtpSink::SmtpSink(const std::string& mode) {
    server_ = std::make_unique<ChildProcess>(
        "/usr/bin/python3", std::vector<std::string>{SMTPSINK_SCRIPT, "--out", dir_.Path(), "--mode", mode});
    // Up to 200 checks 50 ms apart, about ten seconds; if "ready" never appears, Ready() stays
    // false and the tests stop at their ASSERT.
    for (int i = 0; i < 200 && !ready_; ++i) {
        ready_ = testsupport::FileExists(dir_ / "ready");
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

SmtpSink::~SmtpSink() {
    server_->Stop();
}

std::string SmtpSink::WaitMail(int n, int timeoutMs) {
    const std::string folder = dir_ / std::to_string(n);
    // The default of 10000 ms gives about 501 checks 20 ms apart before the empty string is
    // returned.
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (testsupport::FileExists(folder)) return folder;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

int SmtpSink::Count() const {
    int n = 0;
    while (testsupport::FileExists(dir_ / std::to_string(n + 1))) ++n;
    return n;
}
