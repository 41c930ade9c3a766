#pragma once

#include "common/money.h"

#include <string>
#include <vector>

class CDBOper;
class CSettlement;

// Dealing with one listed ticket before its booth is settled, in the ways the shop names in
// tbl_param_code: BT001 a new fee for an invalid ticket (which makes it valid), BT002 leave it to
// the booth's next customer, BT003 write it off as a bad debt. Every statement finds the ticket by
// its whole key and must change exactly that one row; the write-off and its log row are one
// transaction.
class CTicketDisposition {
public:
    struct DealType {
        std::string code;
        std::string name;
        std::string value;
    };
    enum class Type { kNone, kNewFee, kNextCustomer, kBadDebt };
    enum class Result {
        kDone,      // done, the settlement's list follows
        kDeclined,  // the cashier said No: nothing happened
        kAskFee,    // the new fee is missing or refused (message shown): back to the fee
        kFailed,    // a database failure (message shown): nothing changed
        kNothing,   // a way this program does not know: nothing happens
    };

    explicit CTicketDisposition(CDBOper& db) : db_(db) {}

    // The ways offered for a ticket: a valid one only BT002 and BT003. false after a failure
    // ("获取话单处理方式失败!").
    bool LoadTypes(bool valid, std::vector<DealType>& types);
    static Type TypeOf(const std::string& code);

    // The chosen way for the ticket at index of the settlement's list, after the cashier's
    // confirmation. feeText: the new fee in yuan as typed (BT001 only). operId: the operator logged
    // in; a write-off is logged under him (code BT003), so that his shift's takings name it.
    Result Apply(Type type, CSettlement& settlement, std::size_t index, const std::string& feeText,
                 const std::string& operId);

    // The memo of a write-off's log row: "置为呆死帐话单" + fee in yuan + "元.话机:" + phone +
    // ",话单序号:" + csn. The shift's takings read the fee back from it.
    static std::string WriteOffMemo(Money fee, int phoneId, const std::string& csn);

private:
    // The ticket of key (its whole-key where clause) is in the history as written off.
    bool WrittenOff(const std::string& key);

    CDBOper& db_;
};
