#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A receipt printer's raw port (TCP, 9100 on most network receipt printers): the job is sent
// and the printer's status asked, each step within the time given. Blocking: run it off the GUI
// thread. One call opens and closes its own connection.
class CRawPrinter {
public:
    static constexpr quint16 kDefaultPort = 9100;
    // Each of connecting, and sending with the status answer, waits at most this long.
    static constexpr int kTimeoutMs = 3000;

    struct Address {
        QString host;
        quint16 port = kDefaultPort;
        QString Text() const { return host + ':' + QString::number(port); }
    };
    // "host:port" (the port 1 to 65535), or a host alone for the default port; none when the
    // text names no printer.
    static std::optional<Address> Parse(const QString& text);

    enum class Outcome { kPrinted, kRefused, kNoAnswer, kClosed, kOffline };
    struct Result {
        Outcome outcome = Outcome::kPrinted;
        QString detail;  // the socket's own words where it had any
    };
    static Result Send(const Address& address, const QByteArray& job, int timeoutMs = kTimeoutMs);
    // What the cashier is told when the receipt was not printed.
    static QString Message(const Address& address, const Result& result);
};
