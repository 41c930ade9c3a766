#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// An SMTP client over one TCP connection. Every step (connecting, each command, each reply) has
// the same time-out, so a server that stops answering fails the mail instead of hanging its
// caller. Replies are read as whole lines, multi-line replies included.
class CSmtpClient {
public:
    CSmtpClient(std::string server, int port, std::chrono::milliseconds timeout);
    ~CSmtpClient();
    CSmtpClient(const CSmtpClient&) = delete;
    CSmtpClient& operator=(const CSmtpClient&) = delete;

    // Connects, reads the greeting (220) and introduces this host (HELO, 250).
    bool Connect();
    // MAIL, one RCPT per recipient, DATA and the message (dot-stuffed here), ended by ".".
    bool Send(const std::string& from, const std::vector<std::string>& recipients,
              const std::string& message);
    // QUIT when connected, then closes.
    void Disconnect();

    const std::string& LastError() const { return error_; }

    // Every line that starts with "." gets one more in front.
    static std::string DotStuffed(const std::string& message);

private:
    bool SendText(std::string_view text);
    // Reads one whole reply and compares its code; on a mismatch the error becomes
    // "<code>:<text>".
    bool Expect(int code, const char* mismatchText);
    bool ReadLine(std::string* line);
    void Close();
    // Every step (connecting, sending one command or the message, reading one reply) must end
    // within the time-out, however slowly the server trickles its bytes.
    void StartStep();
    int WaitFor(short events);

    std::string server_;
    int port_;
    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_;
    int fd_ = -1;
    bool connected_ = false;
    std::string received_;  // bytes read but not yet taken as a line
    std::string error_ = "OK";
};
