#pragma once

#include "frames/commframe.h"
#include "frames/tracesink.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

class CEventQueue;

// One configured box as the program sees it.
struct EiaEntry {
    std::string name;               // eia_name of the box; empty for an unused entry
    std::int16_t conn_no = -1;      // link connection, -1 when not linked
    std::int16_t eia_no = -1;       // box number from the domain-name answer
    int state = EIA_STATE_OFFLINE;  // EIA_STATE_ONLINE, _OFFLINE or _COMMFAULT
    std::uint8_t middle_frame = 0;  // the box sends interim bills
    std::int64_t last_csn = -1;     // ulCsn of its last bill; -1 before the first

    bool operator==(const EiaEntry&) const = default;
};

// The table of the configured boxes, indexed by box index 0..15 (the order in which the port
// monitor loaded them). The listener thread writes states, box numbers and last bills while
// the GUI thread writes connections and names and reads everything, so every access goes
// through the table's lock and readers get copies. Names compare as exact texts; an empty name
// is no box, and connection -1 is no connection. Operations given an index outside 0..15 do
// nothing and report failure.
class CEiaTable {
public:
    static constexpr int kEntries = 16;

    explicit CEiaTable(TraceSink& trace = AppTraceSink());
    CEiaTable(const CEiaTable&) = delete;
    CEiaTable& operator=(const CEiaTable&) = delete;

    // Resets every entry and names the first ones (at most 16 names are taken).
    void Load(std::span<const std::string> names);
    // Puts a box into the first unused entry with initial values; its index, or -1 when full.
    int AddBox(std::string_view name);
    // Resets the entry to its initial values, name included.
    bool RemoveBox(int index);
    // What a broken link leaves: offline, no connection, no interim bills, no last bill.
    bool ResetLink(int index);

    int GetIndexByName(std::string_view name) const;
    int GetIndexByConnNo(std::int16_t connNo) const;
    // The name of the box on that connection, or an empty text.
    std::string GetNameByConnNo(std::int16_t connNo) const;
    // When the name is a configured box, stores its connection and middle-frame flag.
    bool ExistMAC(std::string_view name, std::int16_t connNo, std::uint8_t middleFrame);

    bool SetConnNo(int index, std::int16_t connNo);
    bool SetEiaNo(int index, std::int16_t eiaNo);
    bool SetState(int index, int state);
    std::int64_t GetLastCsn(int index) const;  // -1 also for an index outside the table
    bool SetLastCsn(int index, std::uint32_t csn);
    // Stores a bill's ulCsn as the box's last one and tells whether it repeats the previous
    // last one, in one step.
    bool IsRepeatBill(int index, std::uint32_t csn);

    // A copy of the entry; initial values for an index outside the table.
    EiaEntry Entry(int index) const;

    // Sets the state of the named box at once (when it is in the table) and then pushes the
    // state event, whether the box was found or not.
    void ReportEiaState(std::string_view name, int state, CEventQueue& queue);

private:
    static bool Valid(int index) { return index >= 0 && index < kEntries; }
    int FindNameLocked(std::string_view name) const;

    TraceSink& trace_;
    mutable std::mutex lock_;     // guards entries_
    EiaEntry entries_[kEntries];  // guarded by lock_
};
