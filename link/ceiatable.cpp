/*
 * Holds the sixteen box entries behind one mutex; every accessor reads or writes under it and
 * hands out copies. Index-based operations check the range before locking, since Valid reads no
 * shared state. Names are searched linearly by FindNameLocked, which expects its caller to hold
 * the lock. The lookup trace lines bracket a search with "Begin" and, only on a miss, "End",
 * because a hit returns early.
 */
#include "link/ceiatable.h"

#include "link/ceventqueue.h"

CEiaTable::CEiaTable(TraceSink& trace) : trace_(trace) {}

int CEiaTable::FindNameLocked(std::string_view name) const {
    // An empty name would match every unused entry, so it is never found.
    if (name.empty()) return -1;
    for (int i = 0; i < kEntries; ++i) {
        if (entries_[i].name == name) return i;
    }
    return -1;
}

void CEiaTable::Load(std::span<const std::string> names) {
    std::lock_guard<std::mutex> lock(lock_);
    for (int i = 0; i < kEntries; ++i) {
        // For example, three names fill entries 0 to 2 and leave 3 to 15 unused with initial
        // values.
        entries_[i] = EiaEntry();
        if (static_cast<std::size_t>(i) < names.size()) entries_[i].name = names[static_cast<std::size_t>(i)];
    }
}

int CEiaTable::AddBox(std::string_view name) {
    std::lock_guard<std::mutex> lock(lock_);
    for (int i = 0; i < kEntries; ++i) {
        // The first unused entry wins. The name is not checked against those already present, so a
        // duplicate takes a second entry and name lookups then find the lower index.
        if (entries_[i].name.empty()) {
            entries_[i] = EiaEntry();
            entries_[i].name = name;
            return i;
        }
    }
    return -1;
}

bool CEiaTable::RemoveBox(int index) {
    if (!Valid(index)) return false;
    std::lock_guard<std::mutex> lock(lock_);
    entries_[index] = EiaEntry();
    return true;
}

bool CEiaTable::ResetLink(int index) {
    if (!Valid(index)) return false;
    std::lock_guard<std::mutex> lock(lock_);
    EiaEntry& e = entries_[index];
    e.state = EIA_STATE_OFFLINE;
    e.conn_no = -1;
    e.middle_frame = 0;
    // -1 keeps the first bill on the next link from counting as a repeat, because a csn widened
    // from 32 unsigned bits is never negative.
    e.last_csn = -1;
    return true;
}

int CEiaTable::GetIndexByName(std::string_view name) const {
    trace_.Msg(0, "Begin TFrmPortMgr::GetIndexByName");
    int index;
    {
        std::lock_guard<std::mutex> lock(lock_);
        index = FindNameLocked(name);
    }
    if (index < 0) trace_.Msg(0, "End TFrmPortMgr::GetIndexByName");
    return index;
}

int CEiaTable::GetIndexByConnNo(std::int16_t connNo) const {
    trace_.Msg(0, "Begin TFrmPortMgr::GetIndexByConnNo");
    // A negative connection means "no link" and matches nothing, not even unlinked entries holding
    // -1.
    if (connNo >= 0) {
        std::lock_guard<std::mutex> lock(lock_);
        for (int i = 0; i < kEntries; ++i) {
            // Unused entries are skipped, whatever connection they still hold.
            if (!entries_[i].name.empty() && entries_[i].conn_no == connNo) return i;
        }
    }
    trace_.Msg(0, "End TFrmPortMgr::GetIndexByConnNo");
    return -1;
}

std::string CEiaTable::GetNameByConnNo(std::int16_t connNo) const {
    trace_.Msg(0, "Begin TFrmPortMgr::GetNameByConnNo");
    if (connNo >= 0) {
        std::lock_guard<std::mutex> lock(lock_);
        for (const EiaEntry& e : entries_) {
            if (!e.name.empty() && e.conn_no == connNo) return e.name;
        }
    }
    trace_.Msg(0, "End TFrmPortMgr::GetNameByConnNo");
    return std::string();
}

bool CEiaTable::ExistMAC(std::string_view name, std::int16_t connNo, std::uint8_t middleFrame) {
    trace_.Msg(0, "Begin TFrmPortMgr::ExistMAC");
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The lookup and the update share one lock hold, so the entry cannot be removed or renamed
        // between them.
        const int index = FindNameLocked(name);
        if (index >= 0) {
            entries_[index].conn_no = connNo;
            entries_[index].middle_frame = middleFrame;
            return true;
        }
    }
    trace_.Msg(0, "End TFrmPortMgr::ExistMAC");
    return false;
}

bool CEiaTable::SetConnNo(int index, std::int16_t connNo) {
    if (!Valid(index)) return false;
    std::lock_guard<std::mutex> lock(lock_);
    entries_[index].conn_no = connNo;
    return true;
}

bool CEiaTable::SetEiaNo(int index, std::int16_t eiaNo) {
    if (!Valid(index)) return false;
    std::lock_guard<std::mutex> lock(lock_);
    entries_[index].eia_no = eiaNo;
    return true;
}

bool CEiaTable::SetState(int index, int state) {
    if (!Valid(index)) return false;
    std::lock_guard<std::mutex> lock(lock_);
    entries_[index].state = state;
    return true;
}

std::int64_t CEiaTable::GetLastCsn(int index) const {
    if (!Valid(index)) return -1;
    std::lock_guard<std::mutex> lock(lock_);
    return entries_[index].last_csn;
}

bool CEiaTable::SetLastCsn(int index, std::uint32_t csn) {
    if (!Valid(index)) return false;
    std::lock_guard<std::mutex> lock(lock_);
    entries_[index].last_csn = csn;
    return true;
}

bool CEiaTable::IsRepeatBill(int index, std::uint32_t csn) {
    if (!Valid(index)) return false;
    std::lock_guard<std::mutex> lock(lock_);
    // The compare and the store happen in one lock hold. For example, with last_csn 41, bill 41
    // returns true; bill 42 then returns false and stores 42.
    const bool repeat = entries_[index].last_csn == static_cast<std::int64_t>(csn);
    entries_[index].last_csn = csn;
    return repeat;
}

EiaEntry CEiaTable::Entry(int index) const {
    if (!Valid(index)) return EiaEntry();
    std::lock_guard<std::mutex> lock(lock_);
    return entries_[index];
}

void CEiaTable::ReportEiaState(std::string_view name, int state, CEventQueue& queue) {
    // The lock is taken separately by GetIndexByName and SetState and is not held across the push,
    // so the queue's lock is never taken inside this table's.
    const int index = GetIndexByName(name);
    if (index >= 0) SetState(index, state);
    queue.PushEiaState(name, state);
}
