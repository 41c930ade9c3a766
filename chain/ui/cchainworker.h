#pragma once

#include <QObject>
#include <QThread>

#include <functional>

// Runs the head office's database work on a thread of its own, one job after another, so that
// a shop's server that does not answer never holds up the window. A job gets only copies of
// what it needs; the part it returns runs afterwards on the owner's thread.
class CChainWorker : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;
    using Job = std::function<Done()>;

    explicit CChainWorker(QObject* parent);
    // Waits for the job that runs; jobs not begun are dropped.
    ~CChainWorker() override;

    void Run(Job job);
    // A job was handed over and its result has not been shown yet.
    bool Busy() const { return pending_ > 0; }

private:
    QThread thread_;
    // Lives on thread_: the jobs are queued to it.
    QObject* inThread_ = nullptr;
    // Touched on the owner's thread only.
    int pending_ = 0;
};
