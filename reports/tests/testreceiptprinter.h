#pragma once

// Receipt printers on loopback for tests: one that takes ESC/POS jobs and decodes them (the
// lines it would print, which were bold, whether it cut), one that answers its status offline,
// one that closes every connection, one that is never heard (its port accepts connections but
// nothing reads them) and a port where nobody listens.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testprinter {

struct Printed {
    struct Line {
        QString text;
        bool bold = false;
        bool centred = false;
    };
    std::vector<Line> lines;
    bool initialised = false;
    bool chineseMode = false;
    bool cut = false;
    bool statusAsked = false;
    QString error;  // a byte sequence the printer did not know
};

// What a printer makes of the bytes of one connection.
inline Printed Decode(const QByteArray& bytes) {
    Printed printed;
    QStringDecoder gb18030("GB18030");
    QByteArray text;
    bool bold = false;
    bool centred = false;
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const auto c = static_cast<unsigned char>(bytes[n]);
        auto arg = [&](qsizetype k) {
            return n + k < bytes.size() ? static_cast<unsigned char>(bytes[n + k]) : 0xFFu;
        };
        if (c == 0x1B && arg(1) == 0x40) {
            printed.initialised = true;
            bold = centred = false;
            n += 1;
        } else if (c == 0x1C && arg(1) == 0x26) {
            printed.chineseMode = true;
            n += 1;
        } else if (c == 0x1B && arg(1) == 0x45) {
            bold = arg(2) & 1;
            n += 2;
        } else if (c == 0x1B && arg(1) == 0x61) {
            centred = arg(2) == 1;
            n += 2;
        } else if (c == 0x1B && arg(1) == 0x64) {
            n += 2;
        } else if (c == 0x1D && arg(1) == 0x56) {
            printed.cut = true;
            n += (arg(2) == 65 || arg(2) == 66) ? 3 : 2;
        } else if (c == 0x10 && arg(1) == 0x04) {
            printed.statusAsked = true;
            n += 2;
        } else if (c == 0x0A) {
            printed.lines.push_back({gb18030(text), bold, centred});
            text.clear();
        } else if (c < 0x20) {
            printed.error = QString("unknown command %1 at %2").arg(c, 2, 16, QChar('0')).arg(n);
            return printed;
        } else {
            text += static_cast<char>(c);
        }
    }
    if (gb18030.hasError()) printed.error = "not GB18030";
    return printed;
}

inline int Listener(bool listen, quint16* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (listen && ::listen(fd, 8) != 0)) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// A printer on a loopback port. kPrinter decodes each connection's job and answers the status
// request online; kOffline answers it offline; kClosing closes each connection at once; kSilent
// listens but never accepts, reads or answers; kNobody holds the port without listening, so a
// connection is refused.
class Printer {
public:
    enum class Kind { kPrinter, kOffline, kClosing, kSilent, kNobody };

    explicit Printer(Kind kind) : kind_(kind) {
        fd_ = Listener(kind != Kind::kNobody, &port_);
        if (fd_ >= 0 && (kind == Kind::kPrinter || kind == Kind::kOffline || kind == Kind::kClosing))
            thread_ = std::thread([this] { Serve(); });
    }
    ~Printer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    bool Ok() const { return fd_ >= 0; }
    quint16 Port() const { return port_; }
    QString Address() const { return "127.0.0.1:" + QString::number(port_); }
    // The jobs received in full so far (a job ends with the status request).
    std::vector<QByteArray> Jobs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            if (kind_ != Kind::kClosing) Take(client);
            ::close(client);
        }
    }
    void Take(int client) {
        static const QByteArray kStatus("\x10\x04\x01", 3);
        QByteArray job;
        while (!stop_ && !job.endsWith(kStatus)) {
            pollfd ready{client, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) return;
            job.append(buffer, n);
        }
        if (stop_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(job);
        }
        // Online: bits 1 and 4; offline adds bit 3.
        const char answer = kind_ == Kind::kOffline ? 0x1A : 0x12;
        (void)!::write(client, &answer, 1);
    }

    Kind kind_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;  // guards jobs_ (written by the serving thread, read by the test)
    std::vector<QByteArray> jobs_;
};

}  // namespace testprinter
