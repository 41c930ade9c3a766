#pragma once

#include "cashier/cashiermessages.h"
#include "common/money.h"

#include <optional>
#include <string>
#include <vector>

class CDBOper;

// One row of tbl_pay_record, in its column order. Money in whole fen.
struct Struct_Pay {
    std::string user_csn;  // serial: operator id + YYYYMMDD + five digits
    std::string user_id;   // operator under whose serial the record was opened
    int phone_id = 0;
    Money total_fee;          // call fees settled
    Money acc_derate_fee;     // account discount
    Money singal_derate_fee;  // on-site discount (counts like money received)
    Money service_fee;
    Money actual_fee;   // amount due: fees after the account discount plus the service fee
    Money imprest_fee;  // prepaid balance
    Money cash_pay;
    Money refoundment;      // change given back; negative while the customer still owes
    std::string oper_date;  // "YYYY-MM-DD HH:NN:SS" of the last change
    std::string oper_mode;  // CZ002, CZ003, CZ005 open; CZ004, CZ006 closed
};

// Modes of tbl_pay_record.oper_mode and the cashier's log codes.
inline constexpr const char* kModeFirstDeposit = "CZ002";
inline constexpr const char* kModeFurtherDeposit = "CZ003";
inline constexpr const char* kModeFullRefund = "CZ004";
inline constexpr const char* kModePartialRefund = "CZ005";
inline constexpr const char* kModeSettlement = "CZ006";
// The operation log names a deposit by the row it wrote: CZ001 opened one, CZ002 added to one.
inline constexpr const char* kLogFirstDeposit = "CZ001";
inline constexpr const char* kLogFurtherDeposit = "CZ002";
// A ticket written off as a bad debt is logged under the code of that way of dealing with it.
inline constexpr const char* kLogWriteOff = "BT003";

// The pay records of the booth phones. A phone's open row (its mode neither CZ004 nor CZ006)
// holds its prepaid balance; a settlement closes it. Every operation reports its failure, so the
// caller stops (and rolls back its transaction), and keeps the error box it calls for among
// TakeMessages().
//
// Should a phone ever have two open rows, the balance, the open row and the update all take the
// same one (the most recently changed), so the balance shown is the balance changed.
class CPayRecords {
public:
    explicit CPayRecords(CDBOper& db) : db_(db) {}

    // The phone's prepaid balance (0 without an open row); nothing after a database failure
    // ("获取预存款失败!"). lock: inside a transaction, the row stays locked until its end.
    std::optional<Money> ReadBalance(int phoneId, bool lock = false);
    // The phone's open row into row; the number of open rows, or -1 after a database failure
    // ("获取付费记录失败!").
    int ReadOpenRow(int phoneId, Struct_Pay& row, bool lock = false);
    // Writes the record's money fields, date and mode into the open row with its serial; exactly
    // that one row must change, else it is a failure ("修改付费记录失败!").
    bool UpdateOpenRow(const Struct_Pay& record);
    // A new record; a serial already used is a failure like any other (error box with the serial,
    // the operator and the database's text).
    bool Insert(const Struct_Pay& record);
    // Whether the row of the record's serial holds the record's owner, phone, money fields, date
    // and mode: how a write whose commit answer was lost is found to have been committed. 1 it
    // does, 0 it does not, -1 the database could not say (no message shown).
    int Holds(const Struct_Pay& record);
    // The next serial of the operator for the day of operTime ("YYYY-MM-DD ..."), counted from that
    // operator's serials of that very day; nothing after a failure ("生成用户付费流水号失败!").
    std::optional<std::string> MakeSerial(const std::string& operId, const std::string& operTime);

    // The error boxes of the failures since the last call, oldest first.
    std::vector<CashierMessage> TakeMessages() { return messages_.Take(); }

private:
    CDBOper& db_;
    CashierMessages messages_;
};
