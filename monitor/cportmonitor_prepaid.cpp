// The prepaid guard. A booth whose customer paid a deposit must not run up a debt: every tick a
// call on such a booth is weighed against the deposit less the booth's unpaid tickets, by the
// engine and the tables that rate the call, and the port is locked before the next second would
// cost more than is there. The balance is read anew each tick, so a deposit taken at the counter
// meanwhile counts at once.
#include "monitor/cportmonitor.h"

#include "common/trace.h"
#include "link/cagent.h"
#include "store/cdatabase.h"
#include "store/syslogrecord.h"

namespace {

// The log code of a booth locked because its deposit was used up.
constexpr const char* kLogDepositUsedUp = "CZ007";
// Beyond this the time left is not worth looking for.
constexpr std::uint32_t kHorizonSeconds = 7 * 24 * 3600;

std::string Booth(int phoneId) {
    return "话机" + std::to_string(phoneId);
}

}  // namespace

void CPortMonitor::SetPrepaidGuard(const PrepaidGuard& guard) {
    guard_ = guard;
    if (guard_.warningMinutes < 0) guard_.warningMinutes = 0;
    if (guard_.on) return;
    std::map<int, GuardedCall> dropped;
    dropped.swap(guarded_);
    lifted_.clear();
    for (const auto& [phoneId, call] : dropped) ShowPrepaid(phoneId, PrepaidCall());
}

PrepaidCall CPortMonitor::PrepaidOf(int phoneId) const {
    const auto found = guarded_.find(phoneId);
    return found != guarded_.end() ? found->second.shown : PrepaidCall();
}

void CPortMonitor::ShowPrepaid(int phoneId, const PrepaidCall& call) {
    view_.PrepaidChanged(phoneId, call);
}

std::optional<Money> CPortMonitor::OpenDeposit(int phoneId) {
    // The open row of the pay records holds the balance; refunded-in-full and settled rows are
    // closed.
    const std::string sql =
        "select imprest_fee from tbl_pay_record where phone_id=" + std::to_string(phoneId) +
        " and oper_mode not in ('CZ004','CZ006') order by oper_date desc, user_csn desc";
    if (db_->Query(sql) != 1) return std::nullopt;
    std::optional<Money> deposit = Money();
    if (MYSQL_ROW row = db_->FetchRow()) deposit = Money::ParseStoredFen(row[0] != nullptr ? row[0] : "0");
    db_->FreeResult();
    return deposit;
}

std::optional<Money> CPortMonitor::UnpaidOfPort(const std::string& eiaName, int port) {
    const std::string sql = "select coalesce(sum(total_fee),0) from tbl_ticket where eia_name='" +
                            db_->Escape(eiaName) + "' and port_no=" + std::to_string(port) +
                            " and pay_flag='0'";
    if (db_->Query(sql) != 1) return std::nullopt;
    std::optional<Money> unpaid;
    if (MYSQL_ROW row = db_->FetchRow()) unpaid = Money::ParseStoredFen(row[0] != nullptr ? row[0] : "0");
    db_->FreeResult();
    return unpaid;
}

double CPortMonitor::FeeAfter(const CallTicket& call, std::uint32_t seconds) const {
    CallTicket probe = call;
    probe.time_span = seconds;
    agent_->RateTicket(probe, probe);
    return probe.total_fee;
}

// Seconds the call may still run before its fee passes the balance; the fee never falls as the
// call goes on, so the last affordable second is searched for.
long long CPortMonitor::SecondsLeft(const CallTicket& call, Money balance) const {
    const double limit = static_cast<double>(balance.FenValue());
    const std::uint32_t now = call.time_span;
    std::uint32_t affordable = now;
    std::uint32_t tooDear = now + 1;
    std::uint32_t step = 60;
    while (FeeAfter(call, tooDear) <= limit) {
        affordable = tooDear;
        if (tooDear - now >= kHorizonSeconds) return tooDear - now;
        tooDear = now + std::min(kHorizonSeconds, tooDear - now + step);
        step *= 2;
    }
    while (tooDear - affordable > 1) {
        const std::uint32_t middle = affordable + (tooDear - affordable) / 2;
        (FeeAfter(call, middle) <= limit ? affordable : tooDear) = middle;
    }
    return affordable - now;
}

void CPortMonitor::GuardPrepaid(const CallTicket& call, int phoneId) {
    if (!guard_.on || !agent_) return;
    auto found = guarded_.find(phoneId);
    if (found != guarded_.end() &&
        (found->second.csn != call.csn || found->second.startTime != call.start_time)) {
        // Another call on the booth: the lock of the one before was lifted, or the box never
        // heard it.
        guarded_.erase(found);
        found = guarded_.end();
    }
    if (found != guarded_.end() && found->second.shown.locked) return;  // the box cuts it

    const std::optional<Money> deposit = OpenDeposit(phoneId);
    if (!deposit) return;  // read again next tick
    const auto lifted = lifted_.find(phoneId);
    if (lifted != lifted_.end() && (lifted->second == *deposit)) {
        // Unlocked at the counter: the booth calls on credit until money is paid in or out.
        if (found != guarded_.end()) guarded_.erase(found);
        return;
    }
    if (lifted != lifted_.end()) lifted_.erase(lifted);
    if (*deposit <= Money()) {
        if (found != guarded_.end()) {
            guarded_.erase(found);
            ShowPrepaid(phoneId, PrepaidCall());
        }
        return;
    }
    const std::optional<Money> unpaid = UnpaidOfPort(call.eia_name, call.port_no);
    if (!unpaid) return;
    const Money balance = *deposit - *unpaid;

    if (found == guarded_.end())
        found =
            guarded_.emplace(phoneId, GuardedCall{call.csn, call.start_time, *deposit, PrepaidCall()}).first;
    GuardedCall& guarded = found->second;
    guarded.deposit = *deposit;
    const PrepaidCall before = guarded.shown;
    guarded.shown.guarded = true;
    guarded.shown.secondsLeft = SecondsLeft(call, balance);
    // No warning time: the lock comes unannounced.
    guarded.shown.warning = guard_.warningMinutes > 0 &&
                            guarded.shown.secondsLeft <= static_cast<long long>(guard_.warningMinutes) * 60;
    if (guarded.shown.warning && !before.warning) {
        Warning(Booth(phoneId) + "预存款即将用完!");
        TraceAlways("%s预存款即将用完,剩余%lld秒", Booth(phoneId).c_str(), guarded.shown.secondsLeft);
    }
    if (guarded.shown.secondsLeft == 0) LockForDeposit(call, phoneId, guarded);
    if (guarded.shown != before) ShowPrepaid(phoneId, guarded.shown);
}

void CPortMonitor::LockForDeposit(const CallTicket& call, int phoneId, GuardedCall& guarded) {
    // Not sent (the box is not online): LockPort warned, and the next tick tries again.
    if (!LockPort(call.eia_name, call.port_no, true)) return;
    guarded.shown.locked = true;
    const std::string text = Booth(phoneId) + "预存款已用完,端口已闭锁";
    Warning(text);
    SysLogRecord record;
    record.oper_type = kLogDepositUsedUp;
    record.memo = text + "(EIA:" + std::string(call.eia_name) + ",端口:" + std::to_string(call.port_no) +
                  ",话费" + Money::Fen(static_cast<std::int64_t>(call.total_fee)).Text2() + "元)";
    if (db_->WriteSysLog(record) != kDbDone) TraceAlways("%s: 写操作日志失败", text.c_str());
}

void CPortMonitor::LiftPrepaidLock(int phoneId) {
    const auto found = guarded_.find(phoneId);
    if (found == guarded_.end() || !found->second.shown.locked) return;
    lifted_[phoneId] = found->second.deposit;
    guarded_.erase(found);
    ShowPrepaid(phoneId, PrepaidCall());
}

void CPortMonitor::ForgetEndedGuardedCalls() {
    for (auto it = guarded_.begin(); it != guarded_.end();) {
        bool running = false;
        for (std::size_t i = 0; i < pool_.size() && !running; ++i) {
            running = !unkept_[i] && pool_[i].csn == it->second.csn &&
                      it->second.startTime == pool_[i].start_time && PhoneOfTicket(pool_[i]) == it->first;
        }
        // A lock stays shown after the call until the booth is unlocked.
        if (running || it->second.shown.locked) {
            ++it;
            continue;
        }
        const int phoneId = it->first;
        it = guarded_.erase(it);
        ShowPrepaid(phoneId, PrepaidCall());
    }
}
