#pragma once

#include <QObject>
#include <QString>

#include <string>

class QLocalServer;

// One running counter program per instance. The first start holds an exclusive lock on a file of
// the instance and listens on a local socket; a later start finds the lock taken, asks the first
// over the socket to come to the front, and ends. The kernel drops the lock of a process that
// dies, and the socket lives in the abstract namespace, so a crashed program never blocks the
// next start.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // lockFile: the instance's lock file; windowName: the main window's class name, which names
    // the socket together with the lock file.
    CSingleInstance(std::string lockFile, const QString& windowName);
    ~CSingleInstance() override;

    // true when this process is the first and now listens for restore requests.
    bool Acquire();
    // Asks the first start to come to the front; true when the request was delivered.
    bool AskFirstToFront(int timeoutMs = 2000) const;

    const QString& ServerName() const { return serverName_; }

signals:
    // A later start asked for the main window.
    void restoreRequested();

private:
    std::string lockFile_;
    QString serverName_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};
