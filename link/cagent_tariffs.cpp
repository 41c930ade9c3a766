// The agent's tariffs: every call rated by the tables it started with, and the switch to new
// tables while the boxes go on calling.
#include "link/cagent.h"

#include "common/crashreport.h"
#include "common/trace.h"
#include "link/ccalltariffs.h"
#include "tariff/crate.h"

int CAgent::RateCall(const std::string& eiaName, const CallTicket& in, CallTicket& out) const {
    bool first = false;
    const CRate::Tables tables =
        m_pCallTariffs->Hold(eiaName, in.port_no, in.csn, *m_pRate, CCallTariffs::Clock::now(), &first);
    // A running call is rated again every second: what its rating has to say is said once.
    return m_pRate->SortingBDR(*tables, in, out, nullptr, first);
}

void CAgent::ReleaseCall(const std::string& eiaName, const CallTicket& ticket) {
    m_pCallTariffs->Release(eiaName, ticket.port_no, ticket.csn);
}

void CAgent::ReloadTariffs(TariffReloadDone done) {
    std::unique_lock<std::mutex> guard(reloadLock_);
    if (reloading_) {
        guard.unlock();
        TariffReloadResult busy;
        busy.reason = "上一次启用新资费尚未完成, 请稍候再试";
        if (done) done(busy);
        return;
    }
    reloading_ = true;
    // The last switch has finished (reloading_ was false); its thread only remains to be joined.
    if (reloadThread_.joinable()) reloadThread_.join();
    TraceAlways("启用新资费");
    // Neither the GUI thread nor the link loop may wait for the export: it reads the whole
    // prefix table from the database and builds the trees anew.
    reloadThread_ = std::thread([this, done = std::move(done)] {
        InstallThreadCrashStack();
        const TariffReloadResult result = m_pRate->Reload();
        {
            std::lock_guard<std::mutex> finished(reloadLock_);
            reloading_ = false;
        }
        if (done) done(result);
    });
}

void CAgent::JoinReload() {
    if (reloadThread_.joinable()) reloadThread_.join();
}
