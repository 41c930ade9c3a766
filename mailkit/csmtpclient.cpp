/*
 * Talks SMTP over a non-blocking TCP socket: Connect resolves the server, connects, reads the 220
 * greeting and sends HELO; Send then runs MAIL, RCPT for each recipient and DATA with the
 * dot-stuffed message; Disconnect sends QUIT and closes. Every wait goes through poll against a
 * deadline that StartStep resets, replies are read through a line buffer, and each failure leaves
 * its text in error_.
 */
#include "mailkit/csmtpclient.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Replies longer than this are no SMTP replies.
constexpr std::size_t kMaxReplyLine = 4096;

}  // namespace

CSmtpClient::CSmtpClient(std::string server, int port, std::chrono::milliseconds timeout)
    : server_(std::move(server)), port_(port), timeout_(timeout) {}

CSmtpClient::~CSmtpClient() {
    Disconnect();
}

void CSmtpClient::Close() {
    // Also drops any buffered reply bytes, so nothing left from an old connection is read on a new
    // one.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    connected_ = false;
    received_.clear();
}

void CSmtpClient::StartStep() {
    deadline_ = std::chrono::steady_clock::now() + timeout_;
}

// 1 when ready, 0 when the step's time is up, -1 on error.
int CSmtpClient::WaitFor(short events) {
    pollfd p{fd_, events, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        // The remaining time is computed again after each EINTR, so interruptions do not extend
        // the step.
        if (left.count() <= 0) return 0;
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // Any returned event counts as ready, including an error or hang-up; the following call on
        // the socket reports it.
        return n == 0 ? 0 : 1;
    }
}

bool CSmtpClient::Connect() {
    if (connected_) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(server_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0 ||
        found == nullptr) {
        error_ = "Unable to connect to server";
        return false;
    }
    bool linked = false;
    for (addrinfo* a = found; a != nullptr && !linked; a = a->ai_next) {
        // Each address gets its own non-blocking socket; the loop stops at the first that
        // connects, and error_ keeps the text of the last failure.
        fd_ = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd_ < 0) {
            error_ = "Unable to create the socket.";
            continue;
        }
        StartStep();
        if (connect(fd_, a->ai_addr, a->ai_addrlen) == 0) {
            linked = true;
        } else if (errno == EINPROGRESS && WaitFor(POLLOUT) == 1) {
            int soError = 0;
            socklen_t len = sizeof soError;
            linked = getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0;
        }
        if (!linked) {
            error_ = "Unable to connect to server";
            Close();
        }
    }
    freeaddrinfo(found);
    if (!linked) return false;

    if (!Expect(220, "SMTP server not available")) {
        Close();
        return false;
    }
    char host[81] = {};
    // Asking for at most 80 bytes keeps the last byte of host zero even if the name is cut.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::strcpy(host, "localhost");
    if (!SendText(std::string("HELO ") + host + "\r\n") || !Expect(250, "SMTP server error")) {
        Close();
        return false;
    }
    // connected_ becomes true only after the HELO reply, so Send and the QUIT in Disconnect need
    // the whole greeting to have succeeded.
    connected_ = true;
    return true;
}

bool CSmtpClient::SendText(std::string_view text) {
    StartStep();
    while (!text.empty()) {
        const ssize_t n = send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // A large message may take longer than one step; only a server that takes nothing
            // for a whole time-out has stopped.
            text.remove_prefix(static_cast<std::size_t>(n));
            StartStep();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT) == 1) continue;
        error_ = "Socket Error";
        return false;
    }
    return true;
}

bool CSmtpClient::ReadLine(std::string* line) {
    for (;;) {
        const std::size_t end = received_.find('\n');
        if (end != std::string::npos) {
            *line = received_.substr(0, end);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            received_.erase(0, end + 1);
            return true;
        }
        // More than 4096 bytes without a newline is treated as a broken reply, not waited on.
        if (received_.size() > kMaxReplyLine) {
            error_ = "Socket Error";
            return false;
        }
        if (WaitFor(POLLIN) != 1) {
            error_ = "Server didn't respond.";
            return false;
        }
        char buffer[1024];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            error_ = "Socket Error";
            return false;
        }
        received_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool CSmtpClient::Expect(int code, const char* mismatchText) {
    // A multi-line reply continues while the fourth character is "-"; its last line has a blank
    // (or nothing) there.
    StartStep();
    std::string line;
    do {
        if (!ReadLine(&line)) return false;
    } while (line.size() > 3 && line[3] == '-');
    int received = -1;
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
        std::isdigit(static_cast<unsigned char>(line[1])) &&
        std::isdigit(static_cast<unsigned char>(line[2]))) {
        received = std::stoi(line.substr(0, 3));
    }
    if (received == code) return true;
    // A reply that does not start with three digits is reported as -1; for example a 550 to RCPT
    // sets "550:SMTP server error".
    error_ = std::to_string(received) + ":" + mismatchText;
    return false;
}

std::string CSmtpClient::DotStuffed(const std::string& message) {
    std::string out;
    out.reserve(message.size() + 16);
    bool lineStart = true;
    for (char c : message) {
        // The first character counts as a line start, so ".x\r\n.\r\n" becomes "..x\r\n..\r\n" and
        // no line of the message can end the data early.
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

bool CSmtpClient::Send(const std::string& from, const std::vector<std::string>& recipients,
                       const std::string& message) {
    if (!connected_) {
        error_ = "Must be connected";
        return false;
    }
    if (recipients.empty()) {
        error_ = "No Recipients";
        return false;
    }
    if (!SendText("MAIL From: <" + from + ">\r\n") || !Expect(250, "SMTP server error")) return false;
    for (const std::string& to : recipients) {
        // A refused recipient does not stop the others; the server refuses DATA when none is left.
        if (!SendText("RCPT TO: <" + to + ">\r\n")) return false;
        // A refused recipient restores the previous error text; only a time-out or a socket error
        // ends the transaction.
        std::string kept = error_;
        if (!Expect(250, "SMTP server error")) {
            if (error_ == "Server didn't respond." || error_ == "Socket Error") return false;
            error_ = kept;
        }
    }
    if (!SendText("DATA\r\n") || !Expect(354, "SMTP server not ready for data")) return false;
    std::string data = DotStuffed(message);
    // The terminating "." must stand on its own line, so a message not ending in CR LF gets one
    // first.
    if (data.size() < 2 || data.compare(data.size() - 2, 2, "\r\n") != 0) data += "\r\n";
    data += ".\r\n";
    return SendText(data) && Expect(250, "SMTP server error");
}

void CSmtpClient::Disconnect() {
    // QUIT is sent only on an established session, its reply is awaited but not checked, and the
    // socket is closed either way.
    if (connected_ && SendText("QUIT\r\n")) Expect(221, "SMTP server didn't terminate session");
    Close();
}
