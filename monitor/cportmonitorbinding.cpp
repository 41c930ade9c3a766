/*
 * Puts the IPortMonitor interface in front of a CPortMonitor that the binding owns. Most calls
 * pass straight to the core. The three that need the agent (QuoteCall, SetSysDateTime,
 * ReloadTariffs) first check that the core has one. Without an agent, a quote returns false, a
 * clock setting is dropped and a tariff reload falls back to the interface's own handling.
 * PhoneCount is worked out here from the core's phone list.
 */
#include "monitor/cportmonitorbinding.h"

#include "link/cagent.h"

// The clock is moved into the core, which does all its timing by it.
CPortMonitorBinding::CPortMonitorBinding(CMonitorView& view, const database_param& db,
                                         const AgentOptions& agentOptions, CPortMonitor::Clock clock)
    : core_(std::make_unique<CPortMonitor>(view, db, agentOptions, std::move(clock))) {}

CPortMonitorBinding::~CPortMonitorBinding() = default;

bool CPortMonitorBinding::InitData() {
    return core_->InitData();
}
void CPortMonitorBinding::DrainEvents() {
    core_->DrainEvents();
}
void CPortMonitorBinding::Tick() {
    core_->Tick();
}
void CPortMonitorBinding::LookForMissingBoxes() {
    core_->LookForMissingBoxes();
}
bool CPortMonitorBinding::LockPort(const std::string& eiaName, int port, bool lock) {
    return core_->LockPort(eiaName, port, lock);
}
void CPortMonitorBinding::SetPrepaidGuard(const PrepaidGuard& guard) {
    core_->SetPrepaidGuard(guard);
}
bool CPortMonitorBinding::LockEia(const std::string& eiaName, bool lock) {
    return core_->LockEia(eiaName, lock);
}
bool CPortMonitorBinding::LockAllEia(bool lock) {
    return core_->LockAllEia(lock);
}
std::size_t CPortMonitorBinding::UnchosenLinkAddresses() const {
    return core_->UnchosenLinkAddresses();
}

bool CPortMonitorBinding::IsOnline(const std::string& eiaName) const {
    return core_->IsOnline(eiaName);
}
// Without an agent this returns false and leaves rated and detail untouched; otherwise the agent
// fills both and the result is true.
bool CPortMonitorBinding::QuoteCall(const CallTicket& call, CallTicket& rated,
                                    CRate::RatingDetail& detail) const {
    const CAgent* agent = core_->Agent();
    if (agent == nullptr) return false;
    agent->QuoteCall(call, rated, &detail);
    return true;
}

// With no agent the choice is dropped silently.
void CPortMonitorBinding::SetSysDateTime(bool usePcClock) {
    if (CAgent* agent = core_->Agent()) agent->SetPcClock(usePcClock);
}
// Without an agent, the base class decides what done receives.
void CPortMonitorBinding::ReloadTariffs(TariffReloadDone done) {
    if (CAgent* agent = core_->Agent()) {
        agent->ReloadTariffs(std::move(done));
    } else {
        IPortMonitor::ReloadTariffs(std::move(done));
    }
}
void CPortMonitorBinding::Warning(const std::string& text, bool insert) {
    core_->Warning(text, insert);
}
void CPortMonitorBinding::ClearWarnings() {
    core_->ClearWarnings();
}
// The references returned by this and the following accessors point into the core, so they are
// valid only while this binding lives.
const std::deque<std::string>& CPortMonitorBinding::Warnings() const {
    return core_->Warnings();
}
const std::vector<PhoneRow>& CPortMonitorBinding::Phones() const {
    return core_->Phones();
}
const PortState* CPortMonitorBinding::StateOf(int phoneId) const {
    return core_->StateOf(phoneId);
}
const std::vector<CallTicket>& CPortMonitorBinding::Pool() const {
    return core_->Pool();
}
int CPortMonitorBinding::BoxCount() const {
    return core_->BoxCount();
}
// Counts the core's phone rows rather than asking the core for a number.
std::size_t CPortMonitorBinding::PhoneCount() const {
    return core_->Phones().size();
}
void CPortMonitorBinding::BoxAdded(const std::string& eiaName, bool connect) {
    core_->BoxAdded(eiaName, connect);
}
void CPortMonitorBinding::BoxRemoved(const std::string& eiaName, int portCount) {
    core_->BoxRemoved(eiaName, portCount);
}
void CPortMonitorBinding::PhoneAdded(const std::string& eiaName, int port, int phoneId) {
    core_->PhoneAdded(eiaName, port, phoneId);
}
void CPortMonitorBinding::PhoneRemoved(int phoneId) {
    core_->PhoneRemoved(phoneId);
}
