/*
 * Declares the adapter that lets the windows drive the port monitor through IPortMonitor. The
 * binding holds the only pointer to its CPortMonitor. Core() opens the members the interface does
 * not carry. When no clock is given, the constructor hands a default-constructed
 * CPortMonitor::Clock to the core.
 */
#pragma once

#include "booths/iportmonitor.h"
#include "monitor/cportmonitor.h"

#include <memory>

// The port monitor's core as the windows use it: owns a CPortMonitor and passes every call on.
class CPortMonitorBinding : public IPortMonitor {
public:
    CPortMonitorBinding(CMonitorView& view, const database_param& db, const AgentOptions& agentOptions,
                        CPortMonitor::Clock clock = CPortMonitor::Clock());
    ~CPortMonitorBinding() override;

    // Gives direct access to the owned core. The reference lives only as long as the binding.
    CPortMonitor& Core() { return *core_; }

    bool InitData() override;
    void DrainEvents() override;
    void Tick() override;
    void LookForMissingBoxes() override;
    bool LockPort(const std::string& eiaName, int port, bool lock) override;
    bool LockEia(const std::string& eiaName, bool lock) override;
    bool LockAllEia(bool lock) override;
    bool IsOnline(const std::string& eiaName) const override;
    std::size_t UnchosenLinkAddresses() const override;
    void SetSysDateTime(bool usePcClock) override;
    bool QuoteCall(const CallTicket& call, CallTicket& rated, CRate::RatingDetail& detail) const override;
    void ReloadTariffs(TariffReloadDone done) override;
    void SetPrepaidGuard(const PrepaidGuard& guard) override;
    void Warning(const std::string& text, bool insert) override;
    void ClearWarnings() override;
    const std::deque<std::string>& Warnings() const override;
    const std::vector<PhoneRow>& Phones() const override;
    const PortState* StateOf(int phoneId) const override;
    const std::vector<CallTicket>& Pool() const override;
    int BoxCount() const override;
    std::size_t PhoneCount() const override;
    void BoxAdded(const std::string& eiaName, bool connect) override;
    void BoxRemoved(const std::string& eiaName, int portCount) override;
    void PhoneAdded(const std::string& eiaName, int port, int phoneId) override;
    void PhoneRemoved(int phoneId) override;

private:
    // Created in the constructor and never reset by any shown member, so Core() and the forwarding
    // calls can dereference it without checking.
    std::unique_ptr<CPortMonitor> core_;
};
