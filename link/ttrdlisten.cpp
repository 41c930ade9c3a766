#include "ttrdlisten.h"

#include "cconncntl.h"
#include "trace.h"

TtrdListen::TtrdListen(CConnCntl& connCntl, std::chrono::milliseconds startDelay)
    : m_ConnCntl(connCntl), startDelay_(startDelay), thread_([this] { Execute(); }) {}

TtrdListen::~TtrdListen() {
    Join();
}

void TtrdListen::Join() {
    if (thread_.joinable()) thread_.join();
}

void TtrdListen::Execute() {
    LogLevelMsg(1, "begin");
    if (startDelay_.count() > 0) std::this_thread::sleep_for(startDelay_);
    m_ConnCntl.MainProcRun();
    LogLevelMsg(1, "end");
}
