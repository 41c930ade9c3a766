#pragma once

#include "frames/callticket.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The journal of ended-call tickets that could not be stored: one file, one line per ticket,
// each line written and synced to disk before Append returns, so a ticket is never lost while the
// database cannot be reached. Replay offers the tickets in the order they were appended and keeps
// those that still cannot be stored, in the same order.
//
// Line layout (UTF-8 text, fields separated by TAB; TAB, LF, CR and backslash inside a field
// are written \t, \n, \r and \\):
//   "T2", box name, csn, eia_no, port_no, valid_flag, caller, called, start_time, end_time,
//   time_span, stime_span, call_type, rate, counter, total_fee, box_end_time, CRC-32 of
//   everything before the last TAB as 8 hex digits
// Lines tagged "T1" (written before box_end_time was kept) have no box_end_time and are read.
// Numbers are decimal; rate and total_fee carry 17 significant digits, so they come back
// exactly. A line without its newline or with a wrong checksum was cut short by a crash during
// its append (before the ticket was acknowledged) and is dropped.
//
// Several objects and processes may share one journal: every change happens under an exclusive
// flock of the journal file, and a replay replaces the file by renaming a new one over it.
class CTicketJournal {
public:
    // What a replay did with one ticket.
    enum class Outcome {
        Stored,    // in the database now (or found there already): drop it
        Rejected,  // the database refuses this ticket for good: move it to the rejected file
        Stop,      // the database cannot be reached: keep it and every later one
    };
    // Stores one ticket; on Rejected, why holds the reason.
    using StoreFunction =
        std::function<Outcome(const CallTicket& ticket, const std::string& boxName, std::string* why)>;

    struct Entry {
        CallTicket ticket;
        std::string boxName;
    };

    // An empty path gives no journal: nothing can be appended and nothing is ever held.
    explicit CTicketJournal(std::string path);

    bool Enabled() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Tickets the database refused for good sit here with the reason, in the journal's own line
    // form, for an administrator to look at; nothing reads it back.
    std::string RejectedPath() const;

    // Appends one ticket; true once it is on disk.
    bool Append(const CallTicket& ticket, const std::string& boxName);
    // Appends the tickets in order with one sync for all; true once every one is on disk.
    bool Append(const std::vector<Entry>& entries);
    // Appends a ticket to the rejected file with the reason.
    bool Reject(const CallTicket& ticket, const std::string& boxName, const std::string& why);

    // True when the journal holds anything (cheap: one stat).
    bool HasEntries() const;

    // Offers every ticket in order until one answers Stop. Returns the number of tickets left in
    // the journal, or -1 when it could not be read or rewritten (it is then left as it was).
    long Replay(const StoreFunction& store);

    // Every complete ticket in the journal, in order (for inspection and tests).
    std::vector<Entry> Entries() const;

    // The line of one ticket, newline included; and back (false for a damaged line).
    static std::string EncodeLine(const CallTicket& ticket, const std::string& boxName);
    static bool DecodeLine(std::string_view line, CallTicket* ticket, std::string* boxName);

private:
    int OpenLocked(bool create) const;
    std::string path_;
};
