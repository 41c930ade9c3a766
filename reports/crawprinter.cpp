/*
 * Sends a raw job to a network receipt printer and turns what happens into an outcome and a
 * message for the cashier. Parse reads the address text. Send blocks on one socket through
 * connecting, writing, and a one-byte status answer. Message words the Result that Send returns.
 */
#include "reports/crawprinter.h"

#include "reports/cescposencoder.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

std::optional<CRawPrinter::Address> CRawPrinter::Parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    Address address;
    const qsizetype colon = trimmed.lastIndexOf(':');
    if (colon < 0) {
        address.host = trimmed;
        return address;
    }
    bool ok = false;
    const uint port = trimmed.mid(colon + 1).toUInt(&ok);
    address.host = trimmed.left(colon).trimmed();
    if (!ok || port == 0 || port > 65535 || address.host.isEmpty()) return std::nullopt;
    address.port = static_cast<quint16>(port);
    return address;
}

CRawPrinter::Result CRawPrinter::Send(const Address& address, const QByteArray& job, int timeoutMs) {
    QTcpSocket socket;
    socket.connectToHost(address.host, address.port);
    if (!socket.waitForConnected(timeoutMs)) {
        // A connect that ran out of time is a printer that did not answer; any other error is a
        // refusal and keeps the socket's own text.
        if (socket.error() == QAbstractSocket::SocketTimeoutError) return {Outcome::kNoAnswer, {}};
        return {Outcome::kRefused, socket.errorString()};
    }
    // A printer that takes the job but never reads or answers is as good as none; one deadline
    // covers sending and the status answer.
    QDeadlineTimer deadline(timeoutMs);
    auto failed = [&socket]() -> Result {
        if (socket.error() == QAbstractSocket::SocketTimeoutError) return {Outcome::kNoAnswer, {}};
        return {Outcome::kClosed, socket.errorString()};
    };
    socket.write(job);
    // The status request goes after the job on the same connection, and the first byte that comes
    // back is taken as its answer.
    socket.write(CEscPosEncoder::kStatusRequest, sizeof CEscPosEncoder::kStatusRequest);
    while (socket.bytesToWrite() > 0) {
        // hasExpired is checked first, so a spent deadline fails at once instead of handing the
        // wait a zero or negative time.
        if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return failed();
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return failed();
    }
    char answer = 0;
    socket.read(&answer, 1);
    socket.disconnectFromHost();
    const auto status = static_cast<unsigned char>(answer);
    // A byte the encoder does not take for a status byte counts as a broken connection, with the
    // byte in two hex digits, such as 05, as its detail.
    if (!CEscPosEncoder::IsStatus(status))
        return {Outcome::kClosed, QString("状态字节 %1").arg(status, 2, 16, QChar('0'))};
    if (!CEscPosEncoder::IsOnline(status)) return {Outcome::kOffline, {}};
    return {Outcome::kPrinted, {}};
}

QString CRawPrinter::Message(const Address& address, const Result& result) {
    const QString printer = address.Text();
    QString text;
    switch (result.outcome) {
        case Outcome::kPrinted:
            // A printed receipt needs no message, so the cashier gets empty text.
            return {};
        case Outcome::kRefused:
            text = "收据没有打印: 连接收据打印机 " + printer + " 失败";
            break;
        case Outcome::kNoAnswer:
            text = "收据没有打印: 收据打印机 " + printer + " 没有应答";
            break;
        case Outcome::kClosed:
            text = "收据没有打印: 收据打印机 " + printer + " 断开了连接";
            break;
        case Outcome::kOffline:
            text = "收据没有打印: 收据打印机 " + printer + " 脱机(缺纸或开盖)";
            break;
    }
    if (!result.detail.isEmpty()) text += " (" + result.detail + ")";
    return text + "。收费不受影响, 可从打印清单重印。";
}
