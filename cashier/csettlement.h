#pragma once

#include "cashier/cashiermessages.h"
#include "cashier/settleticket.h"

#include <optional>
#include <string>
#include <vector>

class CDBOper;
class IPortMonitor;

// The settlement of one booth phone without its widgets: its loads (discount, service fee,
// prepaid balance, box and port, unpaid tickets), its figures in whole fen, and the completion.
// The completion writes the pay record and moves every listed ticket to the history in one
// transaction with its log rows: either all of it happens or nothing does. It asks nobody and
// shows nothing: what the cashier is to be told waits in TakeMessages(), in the designed words,
// and the off-hook question is the caller's to ask.
class CSettlement {
public:
    // The figures of the settlement; change below 0 means money is still owed.
    struct Figures {
        Money callFee;
        Money discounted;       // call fee after the account discount
        Money accountDiscount;  // call fee − discounted
        Money serviceFee;
        Money total;  // discounted + service fee
        Money prepaid;
        Money cash;
        Money onSite;  // on-site discount, counts like money received
        Money change;
        int minutes = 0;
    };

    enum class Outcome {
        kDone,       // paid, moved and logged
        kNothing,    // no ticket listed: nothing happens
        kCancelled,  // the cashier stopped at the off-hook question
        kRefreshed,  // the prepaid balance changed meanwhile: figures refreshed, nothing written
        kFailed,     // a database failure (with its message): nothing written
    };

    // The cashier's answer to the off-hook question.
    enum class OffHookAnswer {
        kNotAsked,   // nobody was asked: the booth is left as it is, like an answer of No
        kLock,       // 是: the booth is locked (when the shop locks after a settlement)
        kLeaveOpen,  // 否
        kCancel,     // 取消: nothing happens
    };

    // monitor: the lock decision and the close command; null sends none and asks nothing.
    CSettlement(CDBOper& db, IPortMonitor* monitor) : db_(db), monitor_(monitor) {}

    // Whether a completion locks the booth (the shop's setting, read by the program). Off until set.
    void SetAutoLock(bool autoLock) { autoLock_ = autoLock; }
    bool AutoLock() const { return autoLock_; }

    // The phone settled. Forgets box, port, tickets and prepaid balance of the previous one.
    void SetPhone(int phoneId);
    int PhoneId() const { return phoneId_; }

    // Each load returns -1 after a failure, its error box among TakeMessages().
    int LoadDiscount();
    int LoadServiceFee();
    int LoadPrepaid();
    // Box and port of the phone: the row count (0 when the phone is not configured, which clears
    // the tickets and the figures too).
    int LoadBooth();
    // The booth's unpaid tickets (loads the booth first): their number.
    int LoadTickets();
    // All loads of a window opened for a phone; true when every one succeeded and the figures
    // were computed. Only then may a settlement be completed without the cashier looking.
    bool LoadAll();

    // The figures from the loads and the cash and on-site discount as typed. An empty field counts
    // as 0; a text that is no amount is refused with its message (false, nothing changed).
    enum class Field { kNone, kCash, kOnSite };
    bool Compute(const std::string& cashText, const std::string& onSiteText, Field* badField = nullptr);
    // When money is owed: the cash taken becomes what is owed, the change 0. true when it did.
    bool FillCash();

    // Whether the completion must first ask the cashier whether to lock the booth: tickets are
    // listed and the booth's phone is off hook and unlocked, as the monitor sees it now.
    bool OffHookQuestion() const;
    // Completes the settlement of the tickets listed. operId: the operator logged in; offHook: the
    // cashier's answer when OffHookQuestion() asked for one. A booth on hook, unlocked and online
    // is locked when the shop locks after a settlement.
    Outcome Complete(const std::string& operId, OffHookAnswer offHook = OffHookAnswer::kNotAsked);

    // A ticket left to the next customer leaves the list (and the sums) but stays unpaid; the
    // loads of this settlement leave it out until a completion or another phone.
    void RemoveTicket(std::size_t index);
    // A ticket whose fee was changed in the database.
    void SetTicketFee(std::size_t index, Money fee);

    const Figures& Figs() const { return figs_; }
    const std::vector<SettleTicket>& Tickets() const { return tickets_; }
    bool BoothFound() const { return boothFound_; }
    const std::string& EiaName() const { return eiaName_; }
    int PortNo() const { return portNo_; }
    int DiscountPercent() const { return discount_; }
    // Serial of the pay record the last completion wrote.
    const std::string& Serial() const { return serial_; }
    bool Settling() const { return settling_; }
    CDBOper& Db() { return db_; }

    // What the cashier is to be told since the last call, oldest first: the error boxes of the
    // failures, the refusal of a field, the refresh after the prepaid balance changed.
    std::vector<CashierMessage> TakeMessages() { return messages_.Take(); }

private:
    // The close command after the cashier's answer; false when the cashier cancelled.
    bool LockDecision(OffHookAnswer offHook);
    // One log row of the settlement; a refused row is told to the cashier.
    bool Log(const std::string& operId, const std::string& memo);
    // The pay record and every ticket move; false after a failure (rolled back) or a refresh.
    // moveFailure: when the failure came while moving the tickets, the log text that says why.
    bool WriteSettlement(const std::string& operId, const std::string& operTime, bool& refreshed,
                         std::string& moveFailure);
    enum class Move { kMoved, kGone, kFailed };
    // kGone: the ticket is no longer an unpaid row (deleted or paid meanwhile).
    Move MoveTicket(const SettleTicket& ticket);
    void Recount();

    CDBOper& db_;
    IPortMonitor* monitor_;
    bool autoLock_ = false;
    CashierMessages messages_;
    int phoneId_ = -1;
    bool boothFound_ = false;
    std::string eiaName_;
    int portNo_ = 0;
    int discount_ = 100;
    std::vector<SettleTicket> tickets_;
    std::vector<SettleTicket> passedOn_;
    Figures figs_;
    std::string serial_;
    bool settling_ = false;
};
