#include "chain/ui/cchainworker.h"

CChainWorker::CChainWorker(QObject* parent) : QObject(parent) {
    thread_.setObjectName("ChainWorker");
    inThread_ = new QObject;
    inThread_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, inThread_, &QObject::deleteLater);
    thread_.start();
}

CChainWorker::~CChainWorker() {
    thread_.quit();
    thread_.wait();
}

void CChainWorker::Run(Job job) {
    ++pending_;
    QMetaObject::invokeMethod(
        inThread_,
        [this, job = std::move(job)] {
            Done done = job();
            // Posted to this object: dropped if it is gone by then, and it cannot be, since its
            // destructor waits for this thread.
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done)] {
                    --pending_;
                    if (done) done();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
