#include "shell/csingleinstance.h"

#include "common/trace.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kRestoreRequest[] = "restore\n";

}  // namespace

CSingleInstance::CSingleInstance(std::string lockFile, const QString& windowName)
    : lockFile_(std::move(lockFile)) {
    // Two instances of the program (say a shop's and a test's) must not answer for each other.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(lockFile_), QCryptographicHash::Sha1).toHex().left(16);
    serverName_ = windowName + "-" + QString::fromLatin1(hash);
}

CSingleInstance::~CSingleInstance() {
    if (server_ != nullptr) server_->close();
    if (lockFd_ >= 0) close(lockFd_);
}

bool CSingleInstance::Acquire() {
    if (lockFd_ >= 0) return true;
    const int fd = open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without a lock file the program still runs: a missing folder must not keep the shop
        // from working.
        TraceAlways("cannot open the lock file %s: %s", lockFile_.c_str(), std::strerror(errno));
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    } else {
        lockFd_ = fd;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server_->listen(serverName_)) {
        TraceAlways("cannot listen for restore requests: %s", qPrintable(server_->errorString()));
        return true;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request exists; anything else on the socket is ignored.
                if (socket->readAll().startsWith(QByteArray(kRestoreRequest).trimmed())) emit restoreRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool CSingleInstance::AskFirstToFront(int timeoutMs) const {
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRestoreRequest);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}
