/*
 * Implements IPortMonitor over only what the caller puts into phones and states, keeping warnings
 * in memory and telling the view of each change. Every lock call returns false, every box counts
 * as online, there are no boxes, and the ticket pool is never filled. The box and phone
 * notifications, InitData, DrainEvents, Tick and LookForMissingBoxes do nothing, so the windows
 * built on it show exactly the data they are given.
 */
#pragma once

#include "booths/iportmonitor.h"
#include "monitor/cmonitorview.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

// The port monitor's core for pictures of the windows: the phones and states it is given, no
// boxes and no agent, so lock commands go nowhere.
class DemoPortMonitor : public IPortMonitor {
public:
    explicit DemoPortMonitor(CMonitorView& view) : view_(view) {}

    bool InitData() override { return true; }
    void DrainEvents() override {}
    void Tick() override {}
    void LookForMissingBoxes() override {}
    bool LockPort(const std::string&, int, bool) override { return false; }
    bool LockEia(const std::string&, bool) override { return false; }
    bool LockAllEia(bool) override { return false; }
    bool IsOnline(const std::string&) const override { return true; }
    void Warning(const std::string& text, bool insert) override;
    void ClearWarnings() override { warnings_.clear(); }
    const std::deque<std::string>& Warnings() const override { return warnings_; }
    const std::vector<PhoneRow>& Phones() const override { return phones; }
    const PortState* StateOf(int phoneId) const override;
    const std::vector<CallTicket>& Pool() const override { return pool_; }
    int BoxCount() const override { return 0; }
    std::size_t PhoneCount() const override { return phones.size(); }
    void BoxAdded(const std::string&, bool) override {}
    void BoxRemoved(const std::string&, int) override {}
    void PhoneAdded(const std::string&, int, int) override {}
    void PhoneRemoved(int) override {}

    // Filled directly by the caller; PhoneCount follows phones. StateOf hands out pointers into
    // states, which stay valid until that entry is erased.
    std::vector<PhoneRow> phones;
    std::map<int, PortState> states;

private:
    // Held by reference, so the view must outlive the monitor.
    CMonitorView& view_;
    std::deque<std::string> warnings_;
    std::vector<CallTicket> pool_;
};
