#pragma once

#include "cashier/cashiermessages.h"
#include "cashier/cpayrecords.h"
#include "common/money.h"

#include <optional>
#include <string>
#include <vector>

class CDBOper;
class CDbTransaction;
class IPortMonitor;

// The prepaid window without its widgets: a booth phone's balance, deposits onto it and refunds
// of it. Each deposit or refund is one transaction (the balance read, the pay record written,
// its log row). After a deposit or a partial refund the booth is unlocked when
// its box is online, so the customer can start calling.
class CPreChargeMgrCore {
public:
    // A balance may never pass 99999999 yuan.
    static constexpr Money kMaxBalance = Money::Fen(9'999'999'900);

    enum class Outcome {
        kDone,       // written and logged
        kAskAmount,  // the amount is missing or refused (with its message): back to the amount field
        kAskPhone,   // the phone is missing or not configured (with its message): back to the phone field
        kFailed,     // a database failure (with its message); nothing changed
        kNothing,    // nothing to refund from: nothing written, nothing to tell
    };

    // monitor: where the unlock goes; null sends none.
    CPreChargeMgrCore(CDBOper& db, IPortMonitor* monitor) : db_(db), records_(db), monitor_(monitor) {}

    // The phone as typed: its box and port from tbl_phone. 1 found, 0 empty, not a phone id or not
    // configured, -1 database failure ("获取话机所属EIA和端口位置失败!").
    int SetPhone(const std::string& phoneText);
    // The phone's balance, kept as Balance(); nothing after a failure (with its message). 0 while
    // no phone is chosen.
    std::optional<Money> ReadBalance();

    // The amount and phone as typed; operId: the operator logged in, who owns a new serial.
    Outcome AddPreCharge(const std::string& amountText, const std::string& phoneText,
                         const std::string& operId);
    Outcome ReducePreCharge(const std::string& amountText, const std::string& phoneText,
                            const std::string& operId);

    int PhoneId() const { return phoneId_; }
    // The phone chosen is a configured booth phone.
    bool PhoneFound() const { return phoneFound_; }
    const std::string& EiaName() const { return eiaName_; }
    int PortNo() const { return portNo_; }
    Money Balance() const { return balance_; }
    // Serial of the balance row last written.
    const std::string& Serial() const { return serial_; }

    // What the cashier is to be told since the last call, oldest first: the refusals of the typed
    // texts and the error boxes of the failures. The window shows them; this core shows nothing.
    std::vector<CashierMessage> TakeMessages() { return messages_.Take(); }

private:
    // Checks the typed texts (refusals among the messages); the amount when they may go on.
    std::optional<Money> CheckInput(const std::string& amountText, const std::string& phoneText, bool deposit,
                                    Outcome& outcome);
    // Writes the log row and commits it with row; true when the server committed, also when the
    // commit's answer was lost and row is found as written. error: the database's text of the
    // failure.
    bool LogAndCommit(CDbTransaction& transaction, const Struct_Pay& row, const std::string& operId,
                      const std::string& logCode, const std::string& memo, std::string& error);
    // A pay record operation failed: its error box joins the messages.
    Outcome RecordsFailed();
    void Written(Money balance, const std::string& serial);
    void UnlockBooth();

    CDBOper& db_;
    CPayRecords records_;
    IPortMonitor* monitor_;
    CashierMessages messages_;
    int phoneId_ = -1;
    bool phoneFound_ = false;
    std::string eiaName_;
    int portNo_ = 0;
    Money balance_;
    std::string serial_;
};
