/*
 * A test double for the port monitor interface. IsOnline answers from the online set. Each of the
 * three lock calls appends one text line to calls and reports success, so a test can check which
 * lock commands the cashier issued and in what order. Warning keeps only the texts it is asked to
 * insert. The other queries return the public containers or fixed empty answers, and the box and
 * phone notifications do nothing.
 */
#pragma once

#include "booths/iportmonitor.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

// The port monitor's core as the cashier sees it: the boxes named online are online, and every
// lock command is written down ("port B1 2 open") instead of going to a box.
class RecordingPortMonitor : public IPortMonitor {
public:
    bool IsOnline(const std::string& eiaName) const override { return online.count(eiaName) > 0; }
    bool LockPort(const std::string& eiaName, int port, bool lock) override {
        // Example: LockPort("B1", 2, false) records "port B1 2 open", and lock true records
        // "close" instead.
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

    bool InitData() override { return true; }
    void DrainEvents() override {}
    void Tick() override {}
    void LookForMissingBoxes() override {}
    void Warning(const std::string& text, bool insert) override {
        // An inserted warning goes to the front, so Warnings() lists the newest first. A call with
        // insert false is ignored.
        if (insert) warnings.push_front(text);
    }
    void ClearWarnings() override { warnings.clear(); }
    const std::deque<std::string>& Warnings() const override { return warnings; }
    const std::vector<PhoneRow>& Phones() const override { return phones; }
    // No phone ever has a port state here, so callers must handle nullptr.
    const PortState* StateOf(int) const override { return nullptr; }
    const std::vector<CallTicket>& Pool() const override { return pool; }
    int BoxCount() const override { return 0; }
    std::size_t PhoneCount() const override { return phones.size(); }
    void BoxAdded(const std::string&, bool) override {}
    void BoxRemoved(const std::string&, int) override {}
    void PhoneAdded(const std::string&, int, int) override {}
    void PhoneRemoved(int) override {}

    // The fields are public so a test can fill online, phones and pool directly and read calls and
    // warnings afterwards.
    std::set<std::string> online;
    std::vector<std::string> calls;
    std::deque<std::string> warnings;
    std::vector<PhoneRow> phones;
    std::vector<CallTicket> pool;
};
