/*
 * Implements the settlement of one booth phone. SetPhone resets the per-phone state, and the Load
 * methods fill the discount, service fee, prepaid balance, box, port and unpaid tickets from the
 * database. Compute and Recount derive every figure in whole fen from those values. Complete runs
 * LockDecision and then WriteSettlement, which re-checks the balance, writes the pay record and
 * moves each listed ticket to tbl_ticket_hist inside one CDbTransaction with two log rows. After a
 * success, Complete reloads the window for the next customer. passedOn_ keeps the tickets the
 * cashier removed, so LoadTickets skips them until SetPhone or a completed settlement clears it.
 */
#include "cashier/csettlement.h"

#include "admin/writelogtotable.h"
#include "booths/iportmonitor.h"
#include "cashier/cchargeparams.h"
#include "cashier/cpayrecords.h"
#include "cashier/opertime.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "store/cdbtransaction.h"

#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* kBadCash = "现金输入为非法浮点数,请重新输入!";
constexpr const char* kBadOnSite = "现场优惠输入为非法浮点数,请重新输入!";
constexpr const char* kPrepaidChanged = "预存款已变化,请核对收费金额后重新缴费!";

// Strips spaces, tabs, CR and LF at both ends. A blank text gives an empty string.
std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// An amount field as typed: empty counts as 0.
std::optional<Money> FieldAmount(const std::string& text) {
    // A blank field counts as 0 instead of being refused. Any other text must parse, so "abc"
    // gives nullopt and Compute refuses it.
    if (Trimmed(text).empty()) return Money();
    return Money::ParseYuan(text);
}

}  // namespace

void CSettlement::SetPhone(int phoneId) {
    phoneId_ = phoneId;
    boothFound_ = false;
    eiaName_.clear();
    portNo_ = 0;
    tickets_.clear();
    // Tickets passed on under the previous phone are forgotten here, so they can be listed again.
    passedOn_.clear();
    figs_.prepaid = Money();
    figs_.cash = Money();
    figs_.onSite = Money();
    // With tickets, prepaid, cash and on-site cleared, the service fee alone sets the change. For
    // example, a fee of 0.50 gives a change of -0.50.
    Recount();
}

namespace {

// Tickets are matched on box, port, csn, start time and called number. Fee, validity and span are
// ignored, so a passed-on ticket stays left out even after SetTicketFee changed it.
bool SameTicket(const SettleTicket& a, const SettleTicket& b) {
    return a.eiaName == b.eiaName && a.portNo == b.portNo && a.csn == b.csn && a.startTime == b.startTime &&
           a.called == b.called;
}

}  // namespace

int CSettlement::LoadDiscount() {
    CChargeParams params(db_);
    int percent = CChargeParams::kDefaultDiscount;
    // percent starts at the default, and discount_ takes it only when the load did not fail.
    const int result = params.LoadDiscount(percent);
    messages_.Append(params.TakeMessages());
    if (result < 0) return -1;
    discount_ = percent;
    return result;
}

int CSettlement::LoadServiceFee() {
    CChargeParams params(db_);
    Money fee;
    const int result = params.LoadServiceFee(fee);
    messages_.Append(params.TakeMessages());
    if (result < 0) return -1;
    figs_.serviceFee = fee;
    return result;
}

int CSettlement::LoadPrepaid() {
    // With no phone, the prepaid balance is 0 and the result is 0, with no query made.
    if (phoneId_ < 0) {
        figs_.prepaid = Money();
        return 0;
    }
    CPayRecords records(db_);
    const std::optional<Money> balance = records.ReadBalance(phoneId_);
    messages_.Append(records.TakeMessages());
    if (!balance) return -1;
    figs_.prepaid = *balance;
    return 1;
}

int CSettlement::LoadBooth() {
    boothFound_ = false;
    eiaName_.clear();
    portNo_ = 0;
    if (!db_.Query("select eia_name,port_no  from tbl_phone where phone_id = " + std::to_string(phoneId_))) {
        messages_.Error("获取话机所属EIA和端口位置失败!");
        return -1;
    }
    const int rows = db_.NumRows();
    if (rows > 0) {
        eiaName_ = db_.FieldValue("eia_name", 1);
        portNo_ = std::atoi(db_.FieldValue("port_no", 1).c_str());
        boothFound_ = true;
    } else {
        // Not a configured phone: nothing of the previous phone may stay to be settled.
        tickets_.clear();
        figs_.prepaid = Money();
        Recount();
    }
    // The raw row count is returned; when several rows match, only the first supplies the box and
    // port.
    return rows;
}

int CSettlement::LoadTickets() {
    const int booth = LoadBooth();
    if (booth < 0) return -1;
    // Clearing here means a failed ticket query leaves an empty list. A failed booth load returns
    // above and leaves the list unchanged.
    tickets_.clear();
    if (booth == 0) return 0;
    // Only unpaid rows (pay_flag '0') are selected, in start-time order with csn breaking ties.
    if (!db_.Query("select csn,called,valid_flag,start_time,stime_span,total_fee,counter,Rate,call_type "
                   "from tbl_ticket where eia_name ='" +
                   db_.Escape(eiaName_) + "' and port_no=" + std::to_string(portNo_) +
                   " and pay_flag='0' order by start_time, csn")) {
        messages_.Error("获取话单失败");
        return -1;
    }
    const int rows = db_.NumRows();
    std::vector<SettleTicket> tickets;
    tickets.reserve(rows);
    for (int n = 1; n <= rows; ++n) {
        SettleTicket ticket;
        ticket.eiaName = eiaName_;
        ticket.portNo = portNo_;
        ticket.csn = db_.FieldValue("csn", n);
        ticket.called = db_.FieldValue("called", n);
        ticket.valid = db_.FieldValue("valid_flag", n) == "1";
        ticket.startTime = db_.FieldValue("start_time", n);
        ticket.stimeSpan = db_.FieldValue("stime_span", n);
        const std::optional<Money> fee = Money::ParseStoredFen(db_.FieldValue("total_fee", n));
        const std::optional<Money> rate = Money::ParseStoredFen(db_.FieldValue("Rate", n));
        // A stored fee or rate that does not parse fails the whole load. The local vector is
        // dropped, so tickets_ stays empty.
        if (!fee || !rate) {
            messages_.Error("获取话单失败");
            return -1;
        }
        ticket.fee = *fee;
        ticket.rate = *rate;
        ticket.counter = db_.FieldValue("counter", n);
        ticket.callType = db_.FieldValue("call_type", n);
        bool passedOn = false;
        // Every row is checked against each passed-on ticket.
        for (const SettleTicket& other : passedOn_) passedOn = passedOn || SameTicket(ticket, other);
        if (!passedOn) tickets.push_back(std::move(ticket));
    }
    tickets_ = std::move(tickets);
    // The count leaves out the passed-on tickets.
    return static_cast<int>(tickets_.size());
}

bool CSettlement::LoadAll() {
    if (LoadDiscount() < 0 || LoadServiceFee() < 0 || LoadPrepaid() < 0 || LoadTickets() < 0) return false;
    // Computing with two empty texts sets cash and on-site to 0, then recounts.
    return Compute("", "");
}

void CSettlement::Recount() {
    Money callFee;
    int minutes = 0;
    for (const SettleTicket& ticket : tickets_) {
        callFee = callFee + ticket.fee;
        minutes += MinutesOf(ticket.stimeSpan);
    }
    figs_.callFee = callFee;
    figs_.minutes = minutes;
    // A percentage discount is rounded half up to whole fen.
    figs_.discounted = Money::Fen((callFee.FenValue() * discount_ + 50) / 100);
    figs_.accountDiscount = callFee - figs_.discounted;
    figs_.total = figs_.discounted + figs_.serviceFee;
    // Example: with prepaid 5.00, no cash, no on-site discount and a total of 10.49, the change is
    // -5.49, meaning money is still owed.
    figs_.change = figs_.prepaid + figs_.cash + figs_.onSite - figs_.total;
}

bool CSettlement::Compute(const std::string& cashText, const std::string& onSiteText, Field* badField) {
    const std::optional<Money> cash = FieldAmount(cashText);
    // Fields are checked in order, and the first bad one is reported. figs_ changes only when both
    // fields parse.
    if (!cash) {
        messages_.Info(kBadCash);
        if (badField != nullptr) *badField = Field::kCash;
        return false;
    }
    const std::optional<Money> onSite = FieldAmount(onSiteText);
    if (!onSite) {
        messages_.Info(kBadOnSite);
        if (badField != nullptr) *badField = Field::kOnSite;
        return false;
    }
    if (badField != nullptr) *badField = Field::kNone;
    figs_.cash = *cash;
    figs_.onSite = *onSite;
    Recount();
    return true;
}

bool CSettlement::FillCash() {
    // When nothing is owed (change 0 or more), the result is false and cash stays as it was.
    if (figs_.change >= Money()) return false;
    // What is still owed is added to the cash already taken.
    figs_.cash = figs_.cash - figs_.change;
    Recount();
    return true;
}

void CSettlement::RemoveTicket(std::size_t index) {
    if (index >= tickets_.size()) return;
    // The removed ticket is remembered so LoadTickets keeps skipping it.
    passedOn_.push_back(tickets_[index]);
    tickets_.erase(tickets_.begin() + static_cast<std::ptrdiff_t>(index));
    Recount();
}

void CSettlement::SetTicketFee(std::size_t index, Money fee) {
    if (index >= tickets_.size()) return;
    tickets_[index].fee = fee;
    // A ticket with a set fee is counted as valid from here on.
    tickets_[index].valid = true;
    Recount();
}

bool CSettlement::OffHookQuestion() const {
    if (monitor_ == nullptr || !boothFound_ || tickets_.empty()) return false;
    const PortState* state = monitor_->StateOf(phoneId_);
    // No port state, or any state other than lock '1' with state 1, means no question is asked.
    return state != nullptr && state->lock == '1' && state->state == 1;
}

bool CSettlement::LockDecision(OffHookAnswer offHook) {
    // An answer stands for the booth as it was when the cashier was asked.
    switch (offHook) {
        case OffHookAnswer::kCancel:
            return false;
        case OffHookAnswer::kLeaveOpen:
            return true;
        case OffHookAnswer::kLock:
            // Locking needs a monitor, a found booth and autoLock_. Unlike the path where nobody
            // was asked, it does not check IsOnline. The settlement goes on either way.
            if (monitor_ != nullptr && boothFound_ && autoLock_) monitor_->LockPort(eiaName_, portNo_, true);
            return true;
        case OffHookAnswer::kNotAsked:
            break;
    }
    if (monitor_ == nullptr || !boothFound_) return true;
    const PortState* state = monitor_->StateOf(phoneId_);
    // Off hook and nobody asked: a call in progress is never cut by surprise.
    if (state == nullptr || state->lock != '1' || state->state == 1) return true;
    // This line is reached only with lock '1' and a state other than 1. It locks only when the box
    // is online and autoLock_ is set.
    if (monitor_->IsOnline(eiaName_) && autoLock_) monitor_->LockPort(eiaName_, portNo_, true);
    return true;
}

bool CSettlement::Log(const std::string& operId, const std::string& memo) {
    // Every settlement log row uses the code kModeSettlement.
    if (WriteLogRow(db_, operId, kModeSettlement, memo)) return true;
    messages_.Error(kLogNotWritten);
    return false;
}

CSettlement::Move CSettlement::MoveTicket(const SettleTicket& ticket) {
    // The key uses the same five columns as SameTicket, and every text value passes through
    // Escape.
    const std::string key = " where eia_name='" + db_.Escape(ticket.eiaName) +
                            "' and port_no=" + std::to_string(ticket.portNo) + " and csn='" +
                            db_.Escape(ticket.csn) + "' and start_time='" + db_.Escape(ticket.startTime) +
                            "' and called='" + db_.Escape(ticket.called) + "'";
    const std::string paid = key + " and pay_flag='1' and user_csn='" + db_.Escape(serial_) + "'";
    // The update reaches only a row that is still unpaid. Any count other than 1 afterwards is
    // reported as kGone.
    if (!db_.Execute("update tbl_ticket set pay_flag='1',user_csn='" + db_.Escape(serial_) + "'" + key +
                     " and pay_flag='0'"))
        return Move::kFailed;
    if (db_.AffectedRows() != 1) return Move::kGone;
    // The copy and the delete both filter on pay_flag '1' and the new serial, so they reach only
    // the row just marked. Each of them must affect exactly one row.
    if (!db_.Execute("insert into tbl_ticket_hist (eia_name,eia_no,port_no,csn,caller,called,valid_flag,"
                     "caller_flag,start_time,end_time,time_span,stime_span,counter,total_fee,discounted_fee,"
                     "pay_flag,user_csn,call_type,rate,reserv1,reserv2) "
                     "select eia_name,eia_no,port_no,csn,caller,called,valid_flag,caller_flag,start_time,"
                     "end_time,time_span,stime_span,counter,total_fee,discounted_fee,pay_flag,user_csn,"
                     "call_type,rate,reserv1,reserv2 from tbl_ticket" +
                     paid) ||
        db_.AffectedRows() != 1)
        return Move::kFailed;
    const bool deleted = db_.Execute("delete from tbl_ticket" + paid) && db_.AffectedRows() == 1;
    return deleted ? Move::kMoved : Move::kFailed;
}

bool CSettlement::WriteSettlement(const std::string& operId, const std::string& operTime, bool& refreshed,
                                  std::string& moveFailure) {
    refreshed = false;
    moveFailure.clear();
    CPayRecords records(db_);
    // A failing pay record operation ends the write with its error box.
    auto failed = [this, &records] {
        messages_.Append(records.TakeMessages());
        return false;
    };
    CDbTransaction transaction(db_);
    if (!transaction.Started()) {
        messages_.Error("记录缴费记录失败!");
        return false;
    }
    // The balance the figures used must still be the balance: a deposit or refund made meanwhile
    // in another window would otherwise be lost or counted twice.
    const std::optional<Money> balance = records.ReadBalance(phoneId_, true);
    if (!balance) return failed();
    // Example: figures built on 5.00 while the record now holds 15.00 set refreshed and write
    // nothing.
    if (*balance != figs_.prepaid) {
        refreshed = true;
        return false;
    }
    Struct_Pay row;
    const int open = records.ReadOpenRow(phoneId_, row, true);
    if (open < 0) return failed();
    // The previous serial is kept so it can be restored when a later step fails.
    const std::string previousSerial = serial_;
    if (open == 0) {
        const std::optional<std::string> serial = records.MakeSerial(operId, operTime);
        if (!serial) return failed();
        row = Struct_Pay();
        row.user_csn = *serial;
        row.user_id = operId;
        row.phone_id = phoneId_;
        // An open row that already exists keeps its own imprest_fee. Only a new row takes the
        // prepaid figure.
        row.imprest_fee = figs_.prepaid;
    }
    row.total_fee = figs_.callFee;
    row.acc_derate_fee = figs_.accountDiscount;
    row.singal_derate_fee = figs_.onSite;
    row.service_fee = figs_.serviceFee;
    row.actual_fee = figs_.total;
    row.cash_pay = figs_.cash;
    row.refoundment = figs_.change;
    row.oper_date = operTime;
    row.oper_mode = kModeSettlement;
    if (!(open > 0 ? records.UpdateOpenRow(row) : records.Insert(row))) return failed();
    // serial_ is set before the moves because MoveTicket marks each ticket with it.
    serial_ = row.user_csn;
    for (const SettleTicket& ticket : tickets_) {
        const Move move = MoveTicket(ticket);
        if (move != Move::kMoved) {
            TraceMsg(1, "CSettlement: ticket %s of %s port %d not moved: %s", ticket.csn.c_str(),
                     ticket.eiaName.c_str(), ticket.portNo, db_.ErrorText().c_str());
            serial_ = previousSerial;
            // A listed ticket that left the unpaid ones (the monitor deleted a cut-off ticket whose
            // call went on) rolls the whole settlement back: the log must not claim a failed move.
            moveFailure = move == Move::kGone
                              ? "话单" + ticket.csn + "已不在未缴费话单中,缴费未完成,未移动任何话单!"
                              : "移动已缴费话单到话单历史表失败!";
            messages_.Error("缴费失败!");
            return false;
        }
    }
    // The log rows go in with the money: the shift's takings must never miss a settlement.
    bool committed =
        Log(operId, "缴纳话费" + figs_.total.TextGeneral() + "元" + "." + "流水帐号为:" + serial_) &&
        Log(operId, "移动已缴费话单到话单历史表成功!") && transaction.Commit();
    // The commit's answer was lost: the server committed when the pay record is there as written.
    if (!committed && transaction.AnswerLost() && records.Holds(row) == 1) {
        TraceMsg(1, "CSettlement: the commit's answer was lost, %s was committed", serial_.c_str());
        committed = true;
    }
    if (!committed) {
        serial_ = previousSerial;
        messages_.Error("缴费失败!");
        return false;
    }
    return true;
}

CSettlement::Outcome CSettlement::Complete(const std::string& operId, OffHookAnswer offHook) {
    // With no ticket listed or no booth, the result is kNothing before any lock or write. Every
    // later return resets settling_.
    if (tickets_.empty() || !boothFound_) return Outcome::kNothing;
    TraceMsg(1, "Begin CSettlement::Complete");
    settling_ = true;
    if (!LockDecision(offHook)) {
        settling_ = false;
        return Outcome::kCancelled;
    }
    const std::string operTime = OperTimeText(std::time(nullptr));
    bool refreshed = false;
    std::string moveFailure;
    const bool written = WriteSettlement(operId, operTime, refreshed, moveFailure);
    if (!written) {
        settling_ = false;
        if (!refreshed) {
            // This Log call runs after WriteSettlement has returned, so its row is not part of the
            // settlement's transaction.
            if (!moveFailure.empty()) Log(operId, moveFailure);
            return Outcome::kFailed;
        }
        // Cash and on-site discount keep their typed values, and only prepaid and the tickets are
        // reloaded before the recount.
        LoadPrepaid();
        LoadTickets();
        Recount();
        messages_.Info(kPrepaidChanged);
        return Outcome::kRefreshed;
    }
    // The service fee is charged once per window. Tickets passed on belong to the next customer,
    // whose settlement this window may now be.
    figs_ = Figures();
    tickets_.clear();
    // Clearing passedOn_ lets the passed-on tickets reload as the next customer's.
    passedOn_.clear();
    LoadPrepaid();
    LoadTickets();
    Recount();
    settling_ = false;
    TraceMsg(1, "End   CSettlement::Complete");
    return Outcome::kDone;
}
