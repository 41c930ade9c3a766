/*
 * Plays the port monitor core for window tests, with no boxes or database. The test fills the
 * public phones, states, pool and warnings, and the getters return them by reference. Calls from
 * the window are only counted: loads, drains, ticks and searches. Lock commands are written to
 * calls as "port B 5 close", "eia B open" or "all close". Every box reads as online, and the
 * prepaid guard given is simply kept.
 */
#pragma once

#include "booths/iportmonitor.h"
#include "monitor/cmonitorview.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

// A port monitor core without boxes: the phones, states and warnings a test gives it, and a
// record of every lock command and timer call the window makes.
class FakePortMonitor : public IPortMonitor {
public:
    explicit FakePortMonitor(CMonitorView& view) : view_(view) {}

    bool InitData() override {
        ++loads;
        return true;
    }
    void DrainEvents() override { ++drains; }
    void Tick() override { ++ticks; }
    void LookForMissingBoxes() override { ++searches; }

    bool LockPort(const std::string& eiaName, int port, bool lock) override {
        calls.push_back("port " + eiaName + " " + std::to_string(port) + (lock ? " close" : " open"));
        return true;
    }
    bool LockEia(const std::string& eiaName, bool lock) override {
        calls.push_back("eia " + eiaName + (lock ? " close" : " open"));
        return true;
    }
    bool LockAllEia(bool lock) override {
        calls.push_back(std::string("all") + (lock ? " close" : " open"));
        return true;
    }
    bool IsOnline(const std::string&) const override { return true; }
    void SetPrepaidGuard(const PrepaidGuard& given) override { guard = given; }
    std::size_t UnchosenLinkAddresses() const override { return unchosenAddresses; }

    // Only an insert adds text, at the front. The view hears WarningsChanged on every call, even
    // when nothing was added.
    void Warning(const std::string& text, bool insert) override {
        if (insert) warnings.push_front(text);
        view_.WarningsChanged();
    }
    void ClearWarnings() override { warnings.clear(); }
    const std::deque<std::string>& Warnings() const override { return warnings; }
    const std::vector<PhoneRow>& Phones() const override { return phones; }
    // Gives nullptr for a phone the test gave no state, and otherwise a pointer into states that
    // stays valid while that entry exists.
    const PortState* StateOf(int phoneId) const override {
        auto it = states.find(phoneId);
        return it == states.end() ? nullptr : &it->second;
    }
    const std::vector<CallTicket>& Pool() const override { return pool; }
    int BoxCount() const override { return 0; }
    std::size_t PhoneCount() const override { return phones.size(); }
    void BoxAdded(const std::string&, bool) override {}
    void BoxRemoved(const std::string&, int) override {}
    void PhoneAdded(const std::string&, int, int) override {}
    void PhoneRemoved(int) override {}

    std::vector<PhoneRow> phones;
    std::size_t unchosenAddresses = 0;
    std::map<int, PortState> states;
    std::vector<CallTicket> pool;
    std::deque<std::string> warnings;
    std::vector<std::string> calls;
    PrepaidGuard guard;
    int loads = 0;
    int drains = 0;
    int ticks = 0;
    int searches = 0;

private:
    // Held by reference, so the view must outlive this fake.
    CMonitorView& view_;
};
