/*
 * Computes one operator's shift takings in two passes over the operation log. Query reads the
 * shift's log rows of the six operation codes in time order. It gathers the distinct serials their
 * memos name, and ReadPayRows fetches those pay records in batches. The second pass turns each log
 * row into an Entry and adds it to the Takings totals: a settlement takes its figures from its pay
 * record, while a deposit, refund or write-off takes its amount from its own memo. Rows that
 * cannot be matched or parsed are traced and skipped; they do not fail the query.
 */
#include "reports/cshiftquery.h"

#include "common/messages.h"
#include "common/trace.h"
#include "reports/reportschema.h"
#include "store/cdboper.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace {

// The log codes of the operations a shift takes in and pays out, as the cashier writes them.
constexpr const char* kFirstDeposit = "CZ001";
constexpr const char* kFurtherDeposit = "CZ002";
constexpr const char* kFullRefund = "CZ004";
constexpr const char* kPartialRefund = "CZ005";
constexpr const char* kSettlement = "CZ006";
constexpr const char* kWriteOff = "BT003";

// The memos those rows carry. A settlement writes a second row with the same code about moving its
// tickets; only the first names the serial.
constexpr const char* kSettlementMemo = "缴纳话费";
constexpr const char* kDepositMemo = "增加预存款";
constexpr const char* kRefundMemo = "退预存款";
constexpr const char* kWriteOffMemo = "置为呆死帐话单";
constexpr const char* kSerialKey = "流水帐号为:";
constexpr const char* kPhoneKey = "话机:";
constexpr const char* kCsnKey = "话单序号:";

// Serials looked up in one statement.
constexpr std::size_t kSerialsPerQuery = 200;

// compare with position 0 never throws, and a text shorter than the prefix compares unequal; an
// empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The rest of the memo after key: a serial may hold any character its operator id holds.
std::string MemoRest(const std::string& memo, const std::string& key) {
    // Only the first occurrence of key counts, and the whole tail after it is returned, commas
    // included.
    const std::size_t at = memo.find(key);
    return at == std::string::npos ? std::string() : memo.substr(at + key.size());
}

// A stored amount that does not parse counts as a default Money instead of failing the row.
Money Fen(const std::string& text) {
    return Money::ParseStoredFen(text).value_or(Money());
}

// Splits the signed refund column of a pay record: a refund of 200 fen gives 200 here and 0 for
// its negation, while −150 gives 0 here and 150 for its negation.
Money Positive(Money money) {
    return money > Money() ? money : Money();
}

}  // namespace

// The prefix must open the memo. The amount text runs from just after it to the first "元" at or
// after the prefix's end, and ParseYuan decides what that text is worth.
std::optional<Money> CShiftQuery::MemoAmount(const std::string& memo, const std::string& prefix) {
    if (!StartsWith(memo, prefix)) return std::nullopt;
    // The search starts at the prefix's end, so a "元" inside the prefix itself is never taken as
    // the end of the amount.
    const std::size_t end = memo.find("元", prefix.size());
    if (end == std::string::npos) return std::nullopt;
    return Money::ParseYuan(std::string_view(memo).substr(prefix.size(), end - prefix.size()));
}

std::string CShiftQuery::MemoField(const std::string& memo, const std::string& key) {
    const std::string rest = MemoRest(memo, key);
    // With no comma, find gives npos and substr keeps the whole tail; a missing key gives an empty
    // tail and so an empty field.
    return rest.substr(0, rest.find(','));
}

bool CShiftQuery::ReadPayRows(const std::vector<std::string>& serials, std::map<std::string, PayRow>& rows) {
    // The serials go in batches of at most kSerialsPerQuery; for example, 450 serials make three
    // statements of 200, 200 and 50. An empty list runs no statement and returns true.
    for (std::size_t first = 0; first < serials.size(); first += kSerialsPerQuery) {
        const std::size_t count = std::min(kSerialsPerQuery, serials.size() - first);
        std::string marks;
        // One placeholder per serial of this batch, so the marks and params always match in count.
        for (std::size_t n = 0; n < count; ++n) marks += n == 0 ? "?" : ",?";
        const std::vector<std::string> params(serials.begin() + static_cast<std::ptrdiff_t>(first),
                                              serials.begin() + static_cast<std::ptrdiff_t>(first + count));
        // Amounts as text: the stored fen are read exactly, whatever the column's type.
        std::vector<std::vector<std::string>> found;
        // Only a result of 1 counts as success; on failure, the rows merged from earlier batches
        // stay in rows.
        if (db_.QueryBound("select user_csn,phone_id,oper_mode,cast(total_fee as char),"
                           "cast(acc_derate_fee as char),cast(singal_derate_fee as char),"
                           "cast(service_fee as char),cast(actual_fee as char),cast(imprest_fee as char),"
                           "cast(cash_pay as char),cast(refoundment as char) from " +
                               SchemaTable(schema_, "tbl_pay_record") + " where user_csn in (" + marks + ")",
                           params, found) != 1)
            return false;
        for (const std::vector<std::string>& f : found) {
            // Columns map by position: serial, phone, mode, then the eight amounts in PayRow's
            // field order. A serial returned twice keeps the last row read.
            rows[f[0]] = PayRow{f[1],      f[2],      Fen(f[3]), Fen(f[4]), Fen(f[5]),
                                Fen(f[6]), Fen(f[7]), Fen(f[8]), Fen(f[9]), Fen(f[10])};
        }
    }
    return true;
}

bool CShiftQuery::Query(const std::string& operId, const std::string& start, const std::string& end,
                        Takings& takings) {
    TraceMsg(1, "Begin CShiftQuery::Query");
    // Reset first: every failure below returns before anything is added, so a failed query leaves
    // empty takings.
    takings = Takings();
    std::vector<std::vector<std::string>> log;
    // The shift holds its start and not its end, so one row never counts in two shifts.
    if (db_.QueryBound("select date_time,oper_type,memo from " + SchemaTable(schema_, "tbl_sys_log") +
                           " where user_id=? and date_time>=? and date_time<? and oper_type in (?,?,?,?,?,?) "
                           "order by date_time",
                       {operId, start, end, kFirstDeposit, kFurtherDeposit, kFullRefund, kPartialRefund,
                        kSettlement, kWriteOff},
                       log) != 1) {
        ShowError("获取交班数据失败!");
        return false;
    }
    // The distinct serials named by the log, in first-seen order. Several log rows can name one
    // serial, and rows without the serial key give an empty string and are skipped.
    std::vector<std::string> serials;
    std::set<std::string> seen;
    for (const std::vector<std::string>& row : log) {
        const std::string serial = MemoRest(row[2], kSerialKey);
        if (!serial.empty() && seen.insert(serial).second) serials.push_back(serial);
    }
    std::map<std::string, PayRow> pay;
    if (!ReadPayRows(serials, pay)) {
        ShowError("获取交班数据失败!");
        return false;
    }

    // The serials already counted, so a second settlement row naming the same serial adds nothing.
    std::set<std::string> settled;
    for (const std::vector<std::string>& row : log) {
        const std::string& time = row[0];
        const std::string& code = row[1];
        const std::string& memo = row[2];
        Entry entry;
        entry.time = time;
        if (code == kSettlement) {
            // Of the rows with the settlement code, only those whose memo opens with
            // kSettlementMemo count; the second row a settlement writes stops here.
            if (!StartsWith(memo, kSettlementMemo)) continue;
            entry.reference = MemoRest(memo, kSerialKey);
            const auto found = pay.find(entry.reference);
            // A serial settles once; its pay record, closed by the settlement, holds the figures.
            if (found == pay.end() || found->second.mode != kSettlement ||
                !settled.insert(entry.reference).second) {
                TraceMsg(1, "CShiftQuery: settlement %s of %s has no settled pay record",
                         entry.reference.c_str(), time.c_str());
                continue;
            }
            const PayRow& p = found->second;
            ++takings.settlements;
            takings.callFees = takings.callFees + p.totalFee;
            takings.accountDiscount = takings.accountDiscount + p.accDerate;
            takings.onSiteDiscount = takings.onSiteDiscount + p.onSite;
            takings.serviceFees = takings.serviceFees + p.service;
            takings.due = takings.due + p.actual;
            takings.prepaidUsed = takings.prepaidUsed + p.imprest;
            takings.cashTaken = takings.cashTaken + p.cash;
            // A refund of +200 adds 200 to changeGiven and 0 to owed, while −150 adds 0 and 150.
            takings.changeGiven = takings.changeGiven + Positive(p.refund);
            takings.owed = takings.owed + Positive(Money() - p.refund);
            entry.kind = Kind::kSettlement;
            entry.phoneId = p.phoneId;
            entry.amount = p.actual;
            // The drawer keeps what was paid minus the change: cash 10000 with refund 200 gives
            // 9800. A negative refund leaves the cash as paid.
            entry.cash = p.cash - Positive(p.refund);
        } else if (code == kWriteOff) {
            // A write-off's fee comes only from its memo, because no pay record figure is used for
            // it.
            const std::optional<Money> fee = MemoAmount(memo, kWriteOffMemo);
            if (!fee) {
                TraceMsg(1, "CShiftQuery: write-off of %s without its fee", time.c_str());
                continue;
            }
            ++takings.writeOffs;
            takings.writeOffSum = takings.writeOffSum + *fee;
            entry.kind = Kind::kWriteOff;
            // Phone and ticket csn are read from the memo's fields; either is empty when its key
            // is absent.
            entry.phoneId = MemoField(memo, kPhoneKey);
            entry.reference = MemoField(memo, kCsnKey);
            entry.amount = *fee;
        } else {
            // The remaining codes are deposits (first or further) and refunds (full or partial),
            // and each group has its own memo prefix.
            const bool deposit = code == kFirstDeposit || code == kFurtherDeposit;
            const std::optional<Money> amount = MemoAmount(memo, deposit ? kDepositMemo : kRefundMemo);
            if (!amount) {
                TraceMsg(1, "CShiftQuery: %s of %s without its amount", code.c_str(), time.c_str());
                continue;
            }
            entry.reference = MemoRest(memo, kSerialKey);
            const auto found = pay.find(entry.reference);
            // The phone comes from the pay record when the memo names a serial that was read;
            // otherwise phoneId stays empty.
            if (found != pay.end()) entry.phoneId = found->second.phoneId;
            entry.amount = *amount;
            if (deposit) {
                ++takings.deposits;
                takings.depositSum = takings.depositSum + *amount;
                entry.kind = Kind::kDeposit;
                entry.cash = *amount;
            } else if (code == kPartialRefund) {
                ++takings.partialRefunds;
                takings.partialRefundSum = takings.partialRefundSum + *amount;
                entry.kind = Kind::kPartialRefund;
                // Refunds leave the drawer, so their cash is the negated amount.
                entry.cash = Money() - *amount;
            } else {
                ++takings.fullRefunds;
                takings.fullRefundSum = takings.fullRefundSum + *amount;
                entry.kind = Kind::kFullRefund;
                entry.cash = Money() - *amount;
            }
        }
        // Only rows that passed their checks get here; entries keep log order, which is time
        // order.
        takings.entries.push_back(std::move(entry));
    }
    TraceMsg(1, "End   CShiftQuery::Query");
    return true;
}
