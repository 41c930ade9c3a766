/*
 * Runs the connection control's link loop on a thread of its own, started at construction and
 * joined on destruction.
 */
#include "link/ttrdlisten.h"

#include "common/crashreport.h"
#include "common/trace.h"
#include "link/cconncntl.h"

// thread_ is declared after both fields it uses, so they are set before the loop starts.
TtrdListen::TtrdListen(CConnCntl& connCntl, std::chrono::milliseconds entryDelay)
    : m_ConnCntl(connCntl), entryDelay_(entryDelay), thread_([this] { Execute(); }) {}

TtrdListen::~TtrdListen() {
    Join();
}

void TtrdListen::Join() {
    if (thread_.joinable()) thread_.join();
}

void TtrdListen::Execute() {
    InstallThreadCrashStack();
    LogLevelMsg(1, "begin");
    m_ConnCntl.MainProcRun(entryDelay_);
    LogLevelMsg(1, "end");
}
