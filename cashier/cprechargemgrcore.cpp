/*
 * Implements the prepaid window's core for one booth phone. SetPhone turns the typed phone id into
 * its box and port from tbl_phone, and ReadBalance keeps the phone's balance. AddPreCharge and
 * ReducePreCharge first validate the typed texts through CheckInput. Inside one CDbTransaction
 * they then re-read the balance and the open pay row, write the row, and pass to LogAndCommit for
 * the log row and the commit. SetPhone sets phoneId_, phoneFound_, eiaName_ and portNo_, which
 * CheckInput and UnlockBooth rely on later. balance_ and serial_ change only in ReadBalance or in
 * Written after a commit.
 */
#include "cashier/cprechargemgrcore.h"

#include "admin/writelogtotable.h"
#include "booths/iportmonitor.h"
#include "cashier/opertime.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "store/cdbtransaction.h"

#include <ctime>

namespace {

constexpr const char* kBadAmount = "预存款输入为非法浮点数,请重新输入!";
constexpr const char* kNoAmount = "预存款应该大于0!";
constexpr const char* kOverLimit = "预存款不能大于99999999元";
constexpr const char* kOverBalance = "退回的预存款不能大于预存的预存款!";

// Strips spaces, tabs, CR and LF at both ends, so " 12\r\n" gives "12". A blank or empty text
// gives an empty string.
std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// A phone id as typed: digits only, small enough for the table.
std::optional<int> PhoneIdOf(const std::string& text) {
    const std::string digits = Trimmed(text);
    // Allowing at most 9 digits keeps std::stoi inside int range, since 999999999 is the largest
    // accepted. Leading zeros pass, so "007" gives 7, and a sign is refused by the digit loop.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::stoi(digits);
}

}  // namespace

int CPreChargeMgrCore::SetPhone(const std::string& phoneText) {
    // The lookup state is cleared first, so a refused or failed lookup never keeps the previous
    // phone's box and port.
    phoneFound_ = false;
    eiaName_.clear();
    portNo_ = 0;
    const std::optional<int> phoneId = PhoneIdOf(phoneText);
    // The value -1 marks a text that is no phone id. ReadBalance treats it as "no phone", and
    // CheckInput compares the typed text against it.
    phoneId_ = phoneId.value_or(-1);
    if (!phoneId) return 0;
    // Only digits that passed PhoneIdOf reach this query text.
    if (!db_.Query("select eia_name,port_no  from tbl_phone where phone_id =" + std::to_string(*phoneId))) {
        messages_.Error("获取话机所属EIA和端口位置失败!");
        return -1;
    }
    // No row means the phone is not configured: phoneId_ keeps the typed id, but phoneFound_ stays
    // false.
    if (db_.NumRows() == 0) return 0;
    // Rows are counted from 1 here, as in the loops over FieldValue elsewhere.
    eiaName_ = db_.FieldValue("eia_name", 1);
    portNo_ = std::atoi(db_.FieldValue("port_no", 1).c_str());
    phoneFound_ = true;
    return 1;
}

std::optional<Money> CPreChargeMgrCore::ReadBalance() {
    // When no phone id was typed, the balance is 0, returned as a value rather than nullopt.
    if (phoneId_ < 0) {
        balance_ = Money();
        return balance_;
    }
    const std::optional<Money> balance = records_.ReadBalance(phoneId_);
    // The records' messages are appended whether or not the read worked. After a failure, balance_
    // keeps its previous value.
    messages_.Append(records_.TakeMessages());
    if (balance) balance_ = *balance;
    return balance;
}

std::optional<Money> CPreChargeMgrCore::CheckInput(const std::string& amountText,
                                                   const std::string& phoneText, bool deposit,
                                                   Outcome& outcome) {
    // Checks run in a fixed order: empty amount, empty phone, phone lookup, then parsing. With
    // both fields empty, the cashier is therefore sent to the amount field.
    if (Trimmed(amountText).empty()) {
        messages_.Info("请输入预存款:");
        outcome = Outcome::kAskAmount;
        return std::nullopt;
    }
    if (Trimmed(phoneText).empty()) {
        messages_.Info("请输入话机号!");
        outcome = Outcome::kAskPhone;
        return std::nullopt;
    }
    // The phone typed is the phone charged, also when its field was never left.
    if (PhoneIdOf(phoneText) != phoneId_ || !phoneFound_) {
        // Only -1 (a database failure) stops here. A result of 0 (not configured) falls through to
        // the phoneFound_ check below.
        if (SetPhone(phoneText) < 0) {
            outcome = Outcome::kFailed;
            return std::nullopt;
        }
    }
    if (!phoneFound_) {
        messages_.Info("请输入话机号!");
        outcome = Outcome::kAskPhone;
        return std::nullopt;
    }
    Money::ParseError error = Money::ParseError::kNone;
    const std::optional<Money> amount = Money::ParseYuan(amountText, &error);
    const char* refusal = nullptr;
    if (!amount) {
        switch (error) {
            case Money::ParseError::kNegative:
                refusal = kNoAmount;
                break;
            case Money::ParseError::kOutOfRange:
                // An amount out of range is reported as over the limit on a deposit, and as over
                // the balance on a refund.
                refusal = deposit ? kOverLimit : kOverBalance;
                break;
            default:
                refusal = kBadAmount;
                break;
        }
    } else if (*amount <= Money()) {
        refusal = kNoAmount;
    }
    if (refusal != nullptr) {
        messages_.Info(refusal);
        outcome = Outcome::kAskAmount;
        return std::nullopt;
    }
    return amount;
}

CPreChargeMgrCore::Outcome CPreChargeMgrCore::AddPreCharge(const std::string& amountText,
                                                           const std::string& phoneText,
                                                           const std::string& operId) {
    TraceMsg(1, "Begin CPreChargeMgrCore::AddPreCharge");
    Outcome outcome = Outcome::kFailed;
    const std::optional<Money> amount = CheckInput(amountText, phoneText, true, outcome);
    if (!amount) return outcome;

    // The balance read, the row write and the log row all happen inside this transaction. Each
    // early return below leaves before its Commit.
    CDbTransaction transaction(db_);
    if (!transaction.Started()) {
        messages_.Error("获取预存款失败!");
        return Outcome::kFailed;
    }
    // The balance is read again inside the transaction instead of taken from balance_, so a change
    // made meanwhile is counted.
    const std::optional<Money> balance = records_.ReadBalance(phoneId_, true);
    if (!balance) return RecordsFailed();
    // kMaxBalance is 9,999,999,900 fen. For example, a balance of 99,999,990 yuan plus 20 yuan
    // makes 10,000,001,000 fen, which is refused with nothing written.
    if (*amount + *balance > kMaxBalance) {
        messages_.Info(kOverLimit);
        return Outcome::kAskAmount;
    }
    const Money newBalance = *balance + *amount;
    Struct_Pay row;
    const int open = records_.ReadOpenRow(phoneId_, row, true);
    if (open < 0) return RecordsFailed();
    const std::string operTime = OperTimeText(std::time(nullptr));
    const char* logCode = nullptr;
    // An open row is updated in place with the new balance. Otherwise a new row with a fresh
    // serial is inserted, and each path logs under its own code.
    if (open > 0) {
        row.imprest_fee = newBalance;
        row.oper_date = operTime;
        row.oper_mode = kModeFurtherDeposit;
        if (!records_.UpdateOpenRow(row)) return RecordsFailed();
        logCode = kLogFurtherDeposit;
    } else {
        const std::optional<std::string> serial = records_.MakeSerial(operId, operTime);
        if (!serial) return RecordsFailed();
        // The row is reset so that nothing ReadOpenRow may have filled carries into the new
        // record.
        row = Struct_Pay();
        row.user_csn = *serial;
        row.user_id = operId;
        row.phone_id = phoneId_;
        row.imprest_fee = newBalance;
        row.oper_date = operTime;
        row.oper_mode = kModeFirstDeposit;
        if (!records_.Insert(row)) return RecordsFailed();
        logCode = kLogFirstDeposit;
    }
    std::string error;
    if (!LogAndCommit(transaction, row, operId, logCode,
                      "增加预存款" + amount->TextGeneral() + "元" + "." + "流水帐号为:" + row.user_csn, error)) {
        // After an update the message is generic. After an insert it carries the serial, the
        // operator and the database's error text.
        messages_.Error(open > 0 ? std::string("修改付费记录失败!")
                                 : row.user_csn + "---" + row.user_id + "\r\n" + error);
        return Outcome::kFailed;
    }
    // balance_ and serial_ change only after the commit worked, or after the commit was found to
    // have been done.
    Written(newBalance, row.user_csn);
    // The unlock comes after the commit, so nothing it does can undo the deposit.
    UnlockBooth();
    TraceMsg(1, "End   CPreChargeMgrCore::AddPreCharge");
    return Outcome::kDone;
}

CPreChargeMgrCore::Outcome CPreChargeMgrCore::ReducePreCharge(const std::string& amountText,
                                                              const std::string& phoneText,
                                                              const std::string& operId) {
    TraceMsg(1, "Begin CPreChargeMgrCore::ReducePreCharge");
    Outcome outcome = Outcome::kFailed;
    const std::optional<Money> amount = CheckInput(amountText, phoneText, false, outcome);
    if (!amount) return outcome;

    CDbTransaction transaction(db_);
    if (!transaction.Started()) {
        messages_.Error("获取预存款失败!");
        return Outcome::kFailed;
    }
    const std::optional<Money> balance = records_.ReadBalance(phoneId_, true);
    if (!balance) return RecordsFailed();
    if (*amount > *balance) {
        messages_.Info(kOverBalance);
        return Outcome::kAskAmount;
    }
    Struct_Pay row;
    const int open = records_.ReadOpenRow(phoneId_, row, true);
    if (open < 0) return RecordsFailed();
    // With no open row to refund from, the result is kNothing and no message is added.
    if (open == 0) return Outcome::kNothing;
    // Whole fen compare exactly: refunding all of 4.35 closes the row.
    const bool full = *amount == *balance;
    // Example: from a balance of 4.35, refunding 1.20 leaves 3.15 as a partial refund, while
    // refunding 4.35 leaves 0 as a full refund.
    const Money newBalance = full ? Money() : *balance - *amount;
    row.imprest_fee = newBalance;
    row.oper_date = OperTimeText(std::time(nullptr));
    row.oper_mode = full ? kModeFullRefund : kModePartialRefund;
    if (!records_.UpdateOpenRow(row)) return RecordsFailed();
    std::string error;
    // The log code is the row's oper_mode, so full and partial refunds are logged under different
    // codes.
    if (!LogAndCommit(transaction, row, operId, row.oper_mode,
                      "退预存款" + amount->TextGeneral() + "元" + "." + "流水帐号为:" + row.user_csn, error)) {
        messages_.Error("修改付费记录失败!");
        return Outcome::kFailed;
    }
    Written(newBalance, row.user_csn);
    // A booth whose whole balance went back stays as it is: there is nothing left to call with.
    if (!full) UnlockBooth();
    TraceMsg(1, "End   CPreChargeMgrCore::ReducePreCharge");
    return Outcome::kDone;
}

bool CPreChargeMgrCore::LogAndCommit(CDbTransaction& transaction, const Struct_Pay& row,
                                     const std::string& operId, const std::string& logCode,
                                     const std::string& memo, std::string& error) {
    // The log row goes with the money: the shift's takings read deposits and refunds from it.
    if (!WriteLogRow(db_, operId, logCode, memo)) {
        // error is taken from the database on either failure. Only a failed log row adds a message
        // here; the caller adds its own.
        error = db_.ErrorText();
        messages_.Error(kLogNotWritten);
        return false;
    }
    if (transaction.Commit()) return true;
    error = db_.ErrorText();
    // The answer to the commit was lost: the row as written is there when the server committed.
    if (!transaction.AnswerLost() || records_.Holds(row) != 1) return false;
    TraceMsg(1, "CPreChargeMgrCore: the commit's answer was lost, row %s was committed", row.user_csn.c_str());
    return true;
}

CPreChargeMgrCore::Outcome CPreChargeMgrCore::RecordsFailed() {
    // Moves the records' pending error boxes into this core's messages.
    messages_.Append(records_.TakeMessages());
    return Outcome::kFailed;
}

void CPreChargeMgrCore::Written(Money balance, const std::string& serial) {
    balance_ = balance;
    serial_ = serial;
}

void CPreChargeMgrCore::UnlockBooth() {
    // Without a monitor, no unlock is sent.
    if (monitor_ == nullptr) return;
    // The booth as configured now, not as it was when the window opened.
    if (!db_.Query("select eia_name,port_no  from tbl_phone where phone_id =" + std::to_string(phoneId_)) ||
        db_.NumRows() == 0) {
        TraceMsg(1, "CPreChargeMgrCore::UnlockBooth: phone %d has no booth", phoneId_);
        return;
    }
    const std::string eiaName = db_.FieldValue("eia_name", 1);
    const int portNo = std::atoi(db_.FieldValue("port_no", 1).c_str());
    // A box that is offline gets no command, and the deposit stands either way.
    if (!monitor_->IsOnline(eiaName)) return;
    monitor_->LockPort(eiaName, portNo, false);
}
