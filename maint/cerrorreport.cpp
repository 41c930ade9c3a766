/*
 * Keeps one request block and at most one TtrdSendMail. Send refuses while the previous report is
 * still going; otherwise it refills the block from the settings and starts a new thread on it. The
 * destructor waits with no limit, so the thread has ended before the members are destroyed.
 */
#include "maint/cerrorreport.h"

#include "common/messages.h"
#include "common/programpath.h"
#include "common/settings.h"

#include <climits>

CErrorReport::CErrorReport(std::string programFolder) : programFolder_(std::move(programFolder)) {}

CErrorReport::~CErrorReport() {
    Wait(ULONG_MAX);
}

bool CErrorReport::Sending() const {
    return thread_ != nullptr && (thread_->Sending() || thread_->isRunning());
}

bool CErrorReport::Send(const std::string& recipient) {
    if (Sending()) {
        ShowInfo("正在发送错误信息,请稍后!");
        return false;
    }
    // The old thread is released only here, once Sending() is false.
    thread_.reset();
    // Cleared first so that no slot of an earlier report stays in the block.
    request_.Clear();
    request_.Set(mailrequest::kServer, settings::SMTPServer());
    request_.Set(mailrequest::kFrom, settings::FromEmail());
    request_.Set(mailrequest::kTo, recipient);
    request_.Set(mailrequest::kSubject, ProgramBaseName());
    thread_ = std::make_unique<TtrdSendMail>(request_, programFolder_);
    thread_->Begin();
    return true;
}

bool CErrorReport::Wait(unsigned long ms) {
    return thread_ == nullptr || thread_->wait(ms);
}

int CErrorReport::LastResult() const {
    // 0 while no report has run or one is still running.
    return thread_ != nullptr && !thread_->isRunning() ? thread_->Result() : 0;
}
