#pragma once

#include "common/money.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CDBOper;

// The takings of one operator's shift: what he settled, took in as deposits, paid back as
// refunds and wrote off between two times, and the cash that should be in the drawer for it.
//
// The operation log is the record of who did what and when: each deposit, refund, settlement
// and write-off leaves one row under the operator who made it, written right after the change
// was committed. A pay record keeps the operator who opened it, not the one who settled it, and a
// balance row is rewritten by every deposit and refund, so the amounts come from where they stay
// true: a settlement's from its closed pay record (found by the serial its log row names), a
// deposit's, refund's and write-off's from its log row.
class CShiftQuery {
public:
    enum class Kind { kSettlement, kDeposit, kPartialRefund, kFullRefund, kWriteOff };

    // One operation of the shift, in time order.
    struct Entry {
        std::string time;  // "YYYY-MM-DD HH:NN:SS" of its log row
        Kind kind = Kind::kSettlement;
        std::string phoneId;
        std::string reference;  // the pay record's serial; for a write-off the ticket's csn
        Money amount;           // due for a settlement, else the amount deposited, refunded, written off
        Money cash;             // what it put into (+) or took out of (−) the drawer
    };

    struct Takings {
        int settlements = 0;
        Money callFees;         // Σ total_fee: the call fees settled
        Money accountDiscount;  // Σ acc_derate_fee
        Money onSiteDiscount;   // Σ singal_derate_fee: granted at the counter, counts like money received
        Money serviceFees;      // Σ service_fee
        Money due;              // Σ actual_fee: call fees after the account discount plus service fees
        Money prepaidUsed;      // Σ imprest_fee of the settlements: balances the settlements consumed
        Money cashTaken;        // Σ cash_pay
        Money changeGiven;      // Σ refoundment where it is above 0: handed back, prepaid leftovers included
        Money owed;             // Σ −refoundment where it is below 0: settled without being paid in full

        int deposits = 0;
        Money depositSum;
        int partialRefunds = 0;
        Money partialRefundSum;
        int fullRefunds = 0;
        Money fullRefundSum;

        int writeOffs = 0;
        Money writeOffSum;  // fees of the tickets written off as bad debts: never paid

        std::vector<Entry> entries;

        Money RefundSum() const { return partialRefundSum + fullRefundSum; }
        // The drawer's cash from this shift: cash taken − change given + deposits − refunds. The
        // float the drawer held when the shift began is not in it.
        Money ExpectedCash() const { return cashTaken - changeGiven + depositSum - RefundSum(); }
    };

    // schema: the connection's own when empty, else the schema read (a shop's copy at a head office).
    explicit CShiftQuery(CDBOper& db, std::string schema = {}) : db_(db), schema_(std::move(schema)) {}

    // The operator's takings from start to end ("YYYY-MM-DD HH:NN:SS", start included, end not).
    // false after a database failure ("获取交班数据失败!" shown).
    bool Query(const std::string& operId, const std::string& start, const std::string& end, Takings& takings);

    // The amount of a deposit, refund or write-off memo: the yuan between prefix and the first
    // "元"; nothing when the memo is not of that form.
    static std::optional<Money> MemoAmount(const std::string& memo, const std::string& prefix);
    // The text after key up to the next "," (or the end); empty when key is not in the memo.
    static std::string MemoField(const std::string& memo, const std::string& key);

private:
    struct PayRow {
        std::string phoneId;
        std::string mode;
        Money totalFee, accDerate, onSite, service, actual, imprest, cash, refund;
    };
    // The pay records of the serials, by serial; false after a database failure.
    bool ReadPayRows(const std::vector<std::string>& serials, std::map<std::string, PayRow>& rows);

    CDBOper& db_;
    std::string schema_;
};
