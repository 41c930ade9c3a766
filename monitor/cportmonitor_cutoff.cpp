// Tickets of calls the program cut off itself (valid_flag 5 or more). A bill of the same call
// shows the call went on: its cut-off row goes, since the call's own end bill will charge it
// whole. A bill of a later call on the port, started after the cut-off call's end, shows the
// call really ended there: the row becomes a normal ticket. Each change finds the row by its
// whole key and must change exactly that row.
//
// A cut-off ticket the agent could only journal (database away) is followed until the journal
// has been replayed into tbl_ticket; what the bills of its port decided meanwhile is done then.
//
// A cut-off ticket may be settled before the call is heard again. Its row is in the history then,
// out of reach of the reconcile, and the call's later ticket (its own end, a second cut-off)
// counts the call from its start: that ticket charges only what was not paid yet, and says how
// much it left out in reserv1, so the two rows of the one call read together in the history.
#include "monitor/cportmonitor.h"

#include "common/money.h"
#include "common/startuphelpers.h"
#include "common/trace.h"
#include "frames/commframe.h"
#include "store/cdatabase.h"
#include "store/cdbtransaction.h"
#include "store/cticketjournal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Whether a call of that start and duration ended before the other start (both "YYYY-MM-DD
// hh:mm:ss").
bool CallEndsBefore(const std::string& start, long long span, std::string_view otherStart) {
    const std::string end = AddSeconds(start, span);
    return !end.empty() && otherStart.size() == end.size() && end < otherStart;
}

bool SameKey(const CallTicket& a, const CallTicket& b) {
    return a.port_no == b.port_no && a.csn == b.csn && std::string_view(a.eia_name) == b.eia_name &&
           std::string_view(a.start_time) == b.start_time && std::string_view(a.called) == b.called;
}

bool InJournal(const std::vector<CTicketJournal::Entry>& journal, const CallTicket& ticket) {
    return std::any_of(journal.begin(), journal.end(), [&](const CTicketJournal::Entry& e) {
        CallTicket stored = e.ticket;
        SetFieldText(stored.eia_name, e.boxName);
        return SameKey(stored, ticket);
    });
}

}  // namespace

CPortMonitor::CutOffRow CPortMonitor::RowOf(const CallTicket& ticket) {
    return CutOffRow{ticket.eia_name,   ticket.port_no, std::to_string(ticket.csn),
                     ticket.start_time, ticket.called,  ticket.time_span};
}

std::string CPortMonitor::CutOffKey(const CutOffRow& row) {
    return "(valid_flag >= 5) and (pay_flag = '0') and (eia_name = '" + db_->Escape(row.eiaName) +
           "') and (port_no = " + std::to_string(row.port) + ") and (csn = '" + db_->Escape(row.csn) +
           "') and (start_time = '" + db_->Escape(row.startTime) + "') and (called = '" +
           db_->Escape(row.called) + "')";
}

int CPortMonitor::CheckBreakCallTicket(const CallTicket& ticket) {
    int found = CheckHeldCutOffs(ticket);
    const std::string sql =
        "select csn,start_time,time_span,called from tbl_ticket where (valid_flag >= 5) and (pay_flag = '0')"
        " and (eia_name = '" +
        db_->Escape(ticket.eia_name) + "') and (port_no = " + std::to_string(ticket.port_no) + ")";
    if (db_->Query(sql) != 1) {
        view_.Message("数据库操作失败!");
        return found;
    }
    std::vector<CutOffRow> rows;
    while (MYSQL_ROW row = db_->FetchRow()) {
        auto text = [&](int i) { return std::string(row[i] != nullptr ? row[i] : ""); };
        rows.push_back(CutOffRow{ticket.eia_name, ticket.port_no, text(0), text(1), text(3),
                                 std::atoll(text(2).c_str())});
    }
    db_->FreeResult();

    const int phone = PhoneOfTicket(ticket);
    for (const CutOffRow& row : rows) {
        found = 1;
        if (row.csn == std::to_string(ticket.csn) && row.startTime == ticket.start_time &&
            row.called == ticket.called) {
            if (ChangeCutOffRow(row, true) != RowChange::Changed) {
                view_.Message("删除异常中断话单错误!");
                continue;
            }
        } else if (CallEndsBefore(row.startTime, row.timeSpan, ticket.start_time)) {
            TraceMsg(1, "中断话单入库！");
            if (ChangeCutOffRow(row, false) != RowChange::Changed) {
                view_.Message("更改异常中断话单为正常话单时错误!");
                continue;
            }
        } else {
            continue;
        }
        ForgetHeldCutOff(row);
        if (phone >= 0) view_.UnpaidChanged(phone);
    }
    return found;
}

// Deletes the cut-off row, or makes it a normal ticket, in a transaction that stands only when
// exactly that one row changed.
CPortMonitor::RowChange CPortMonitor::ChangeCutOffRow(const CutOffRow& row, bool remove) {
    CDbTransaction transaction(*db_);
    if (!transaction.Started()) return RowChange::Failed;
    const std::string sql = (remove ? "delete from tbl_ticket where "
                                    : "update tbl_ticket set valid_flag = valid_flag - 5 where ") +
                            CutOffKey(row);
    if (db_->Query(sql) != 1 || db_->Query("select row_count()") != 1) return RowChange::Failed;
    const MYSQL_ROW count = db_->FetchRow();
    const std::string changed = count != nullptr && count[0] != nullptr ? count[0] : "";
    db_->FreeResult();
    if (changed != "1") {
        TraceAlways("EIA %s 端口%d csn %s: 异常中断话单改动了%s行,已撤销", row.eiaName.c_str(), row.port,
                    row.csn.c_str(), changed.c_str());
        return RowChange::NotOne;
    }
    return transaction.Commit() ? RowChange::Changed : RowChange::Failed;
}

// What a bill tells about the held cut-off tickets of its port; 1 when the port has any.
int CPortMonitor::CheckHeldCutOffs(const CallTicket& ticket) {
    int found = 0;
    for (HeldCutOff& held : held_) {
        if (held.ticket.port_no != ticket.port_no ||
            std::string_view(held.ticket.eia_name) != ticket.eia_name)
            continue;
        found = 1;
        if (SameKey(held.ticket, ticket)) {
            held.then = HeldCutOff::Then::Delete;
        } else if (held.then == HeldCutOff::Then::Nothing &&
                   CallEndsBefore(held.ticket.start_time, held.ticket.time_span, ticket.start_time)) {
            held.then = HeldCutOff::Then::MakeNormal;
        }
    }
    return found;
}

void CPortMonitor::ForgetHeldCutOff(const CutOffRow& row) {
    std::erase_if(held_, [&](const HeldCutOff& held) {
        const CutOffRow key = RowOf(held.ticket);
        return key.eiaName == row.eiaName && key.port == row.port && key.csn == row.csn &&
               key.startTime == row.startTime && key.called == row.called;
    });
}

void CPortMonitor::ReconcileHeldCutOffs() {
    RetryPartlyPaid();
    if (held_.empty()) return;
    // The journal is read before the table: a ticket leaves the journal only into the table, so
    // one that is in neither afterwards will never arrive (or was reconciled by a bill already).
    const std::vector<CTicketJournal::Entry> journal = CTicketJournal(journalPath_).Entries();
    for (std::size_t i = 0; i < held_.size();) {
        const HeldCutOff held = held_[i];
        const CutOffRow row = RowOf(held.ticket);
        const bool inJournal = InJournal(journal, held.ticket);
        if (db_->Query("select count(*) from tbl_ticket where " + CutOffKey(row)) != 1) return;
        const MYSQL_ROW count = db_->FetchRow();
        const bool inTable = count != nullptr && count[0] != nullptr && std::atoll(count[0]) > 0;
        db_->FreeResult();
        if (!inTable && inJournal) {
            ++i;
            continue;
        }
        if (inTable && held.then != HeldCutOff::Then::Nothing) {
            const bool remove = held.then == HeldCutOff::Then::Delete;
            const RowChange change = ChangeCutOffRow(row, remove);
            if (change == RowChange::Failed) return;  // tried again on a later tick
            if (change == RowChange::NotOne) {
                view_.Message(remove ? "删除异常中断话单错误!" : "更改异常中断话单为正常话单时错误!");
            } else {
                if (!remove) TraceMsg(1, "中断话单入库！");
                const int phone = PhoneOfTicket(held.ticket);
                if (phone >= 0) view_.UnpaidChanged(phone);
            }
        }
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// What the cut-off parts of this call already paid, summed from the history; nothing when the
// history could not be read.
std::optional<Money> CPortMonitor::PaidCutOffParts(const CallTicket& ticket) {
    const std::string sql =
        "select cast(total_fee as char) from tbl_ticket_hist where (valid_flag >= 5) and (pay_flag = '1')"
        " and (eia_name = '" +
        db_->Escape(ticket.eia_name) + "') and (port_no = " + std::to_string(ticket.port_no) +
        ") and (csn = '" + std::to_string(ticket.csn) + "') and (start_time = '" +
        db_->Escape(ticket.start_time) + "') and (called = '" + db_->Escape(ticket.called) + "')";
    if (db_->Query(sql) != 1) return std::nullopt;
    Money paid;
    bool readable = true;
    while (MYSQL_ROW row = db_->FetchRow()) {
        const std::optional<Money> fee = Money::ParseStoredFen(row[0] != nullptr ? row[0] : "");
        readable = readable && fee.has_value();
        if (fee) paid = paid + *fee;
    }
    db_->FreeResult();
    if (!readable) return std::nullopt;
    return paid;
}

// Takes what the cut-off parts of the call paid off its later ticket, in the table and in the
// ticket the screen shows. The row is found by its whole key, unpaid and not yet reduced, so a
// repeated bill of the call takes nothing twice.
CPortMonitor::PartlyPaid CPortMonitor::ChargeOnlyUnpaid(CallTicket& ticket) {
    const std::optional<Money> paid = PaidCutOffParts(ticket);
    if (!paid) return PartlyPaid::Failed;
    if (*paid <= Money()) return PartlyPaid::NothingPaid;
    ticket.total_fee = std::max(0.0, ticket.total_fee - static_cast<double>(paid->FenValue()));

    CDbTransaction transaction(*db_);
    if (!transaction.Started()) return PartlyPaid::Failed;
    const std::string note = "扣除中断话单已缴" + paid->Text2() + "元";
    const std::string sql =
        "update tbl_ticket set total_fee = greatest(total_fee - " + paid->SqlFen() + ", 0), reserv1 = '" +
        db_->Escape(note) + "' where (" + (ticket.valid_flag >= 5 ? "valid_flag >= 5" : "valid_flag < 5") +
        ") and (pay_flag = '0') and (reserv1 = '') and (eia_name = '" + db_->Escape(ticket.eia_name) +
        "') and (port_no = " + std::to_string(ticket.port_no) + ") and (csn = '" +
        std::to_string(ticket.csn) + "') and (start_time = '" + db_->Escape(ticket.start_time) +
        "') and (called = '" + db_->Escape(ticket.called) + "')";
    if (db_->Query(sql) != 1 || db_->Query("select row_count()") != 1) return PartlyPaid::Failed;
    const MYSQL_ROW count = db_->FetchRow();
    const std::string changed = count != nullptr && count[0] != nullptr ? count[0] : "";
    db_->FreeResult();
    if (changed == "0") return PartlyPaid::NotInTable;
    if (changed != "1") {
        TraceAlways("EIA %s 端口%d csn %u: 扣除已缴中断话单改动了%s行,已撤销", ticket.eia_name,
                    ticket.port_no, ticket.csn, changed.c_str());
        return PartlyPaid::NotOne;
    }
    if (!transaction.Commit()) return PartlyPaid::Failed;
    TraceMsg(1, "EIA %s 端口%d csn %u: %s", ticket.eia_name, ticket.port_no, ticket.csn, note.c_str());
    return PartlyPaid::Reduced;
}

// After a ticket of a call was stored (or journaled): its paid cut-off parts are taken off now,
// or once the journal has put it into the table.
void CPortMonitor::ChargeOnlyUnpaidOnce(CallTicket& ticket) {
    switch (ChargeOnlyUnpaid(ticket)) {
        case PartlyPaid::NothingPaid:
        case PartlyPaid::Reduced:
        case PartlyPaid::NotOne:
            return;
        case PartlyPaid::NotInTable:
            // A repeated bill finds its row reduced already; a journaled one is not there yet.
            if (!InJournal(CTicketJournal(journalPath_).Entries(), ticket)) return;
            break;
        case PartlyPaid::Failed:
            break;
    }
    partlyPaid_.push_back(ticket);
}

void CPortMonitor::RetryPartlyPaid() {
    if (partlyPaid_.empty()) return;
    // The journal is read before the table, as for the held cut-off tickets.
    const std::vector<CTicketJournal::Entry> journal = CTicketJournal(journalPath_).Entries();
    for (std::size_t i = 0; i < partlyPaid_.size();) {
        CallTicket ticket = partlyPaid_[i];
        const PartlyPaid result = ChargeOnlyUnpaid(ticket);
        if (result == PartlyPaid::Failed) return;  // tried again on a later tick
        if (result == PartlyPaid::NotInTable && InJournal(journal, ticket)) {
            ++i;
            continue;
        }
        if (result == PartlyPaid::NotInTable)
            TraceMsg(1, "EIA %s 端口%d csn %u: 话单已不在话单表,未扣除已缴中断话单", ticket.eia_name,
                     ticket.port_no, ticket.csn);
        if (result == PartlyPaid::Reduced) {
            const int phone = PhoneOfTicket(ticket);
            if (phone >= 0) view_.UnpaidChanged(phone);
        }
        partlyPaid_.erase(partlyPaid_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
