/*
 * Carries out the three ways of dealing with a ticket, against the database and the settlement's
 * list. LoadTypes reads the BT rows of tbl_param_code to offer, and TypeOf maps the chosen code to
 * a Type. Apply then acts on one listed ticket. A new fee is one update. Leaving a ticket to the
 * next customer only changes the in-memory list. A write-off moves the row into tbl_ticket_hist
 * and writes its log row inside one transaction. Each statement finds the ticket by KeyOf's
 * whole-key clause plus its pay_flag, and ExactlyOne treats any count but one changed row as a
 * failure.
 */
#include "cashier/cticketdisposition.h"

#include "admin/writelogtotable.h"
#include "cashier/cpayrecords.h"
#include "cashier/csettlement.h"
#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "store/cdbtransaction.h"

namespace {

// Strips spaces, tabs, CR and LF from both ends. An empty or all-blank text gives an empty result,
// so a blank fee counts as missing.
std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The ticket's whole key, unpaid.
std::string KeyOf(CDBOper& db, const SettleTicket& ticket) {
    // Each text value is escaped through the connection before it is quoted, and port_no goes in
    // unquoted as a number. The clause holds no pay_flag test; each caller appends the one its
    // statement needs.
    return " where eia_name='" + db.Escape(ticket.eiaName) +
           "' and port_no=" + std::to_string(ticket.portNo) + " and csn='" + db.Escape(ticket.csn) +
           "' and start_time='" + db.Escape(ticket.startTime) + "' and called='" + db.Escape(ticket.called) +
           "'";
}

// AffectedRows is read only after Execute succeeded. Zero rows (the ticket was already paid or is
// gone) and two rows both count as a failure.
bool ExactlyOne(CDBOper& db, const std::string& statement) {
    return db.Execute(statement) && db.AffectedRows() == 1;
}

}  // namespace

// A failed count query also returns false, so a state that cannot be read is treated as not
// committed.
bool CTicketDisposition::WrittenOff(const std::string& key) {
    // After a lost commit answer: the ticket's history row exists only if the server committed.
    if (!db_.Query("select count(*) n from tbl_ticket_hist" + key + " and pay_flag='2'") ||
        db_.FieldValue("n", 1) != "1")
        return false;
    TraceMsg(1, "CTicketDisposition: the commit's answer was lost, the write-off was committed");
    return true;
}

bool CTicketDisposition::LoadTypes(bool valid, std::vector<DealType>& types) {
    types.clear();
    // With valid set, only BT002 and BT003 are offered, because BT001 applies only to an invalid
    // ticket. Rows come back sorted by code.
    const std::string statement =
        "select Param_Code,Param_Name,Param_Value from tbl_param_code where param_code like "
        " 'BT%'" +
        std::string(valid ? " and param_code in ('BT002','BT003')" : "") + " order by param_code";
    if (!db_.Query(statement)) {
        ShowError("获取话单处理方式失败!");
        return false;
    }
    const int rows = db_.NumRows();
    // Rows are numbered from 1 for FieldValue.
    for (int n = 1; n <= rows; ++n) {
        types.push_back({db_.FieldValue("Param_Code", n), db_.FieldValue("Param_Name", n),
                         db_.FieldValue("Param_Value", n)});
    }
    return true;
}

CTicketDisposition::Type CTicketDisposition::TypeOf(const std::string& code) {
    if (code == "BT001") return Type::kNewFee;
    if (code == "BT002") return Type::kNextCustomer;
    if (code == "BT003") return Type::kBadDebt;
    return Type::kNone;
}

std::string CTicketDisposition::WriteOffMemo(Money fee, int phoneId, const std::string& csn) {
    return "置为呆死帐话单" + fee.TextGeneral() + "元" + "." + "话机:" + std::to_string(phoneId) + "," +
           "话单序号:" + csn;
}

CTicketDisposition::Result CTicketDisposition::Apply(Type type, CSettlement& settlement, std::size_t index,
                                                     const std::string& feeText, const std::string& operId) {
    // An index past the list changes nothing.
    if (index >= settlement.Tickets().size()) return Result::kNothing;
    // A copy of the ticket, because RemoveTicket shifts the list later on.
    const SettleTicket ticket = settlement.Tickets()[index];
    switch (type) {
        case Type::kNone:
            return Result::kNothing;
        case Type::kNewFee: {
            // Only an invalid ticket gets a new fee: a valid one was rated by the tariff.
            if (ticket.valid) return Result::kNothing;
            // A blank fee and an unparsable fee both return kAskFee with their own message, before
            // any confirmation or write.
            if (Trimmed(feeText).empty()) {
                ShowInfo("请输入话费");
                return Result::kAskFee;
            }
            const std::optional<Money> fee = Money::ParseYuan(feeText);
            if (!fee) {
                ShowInfo("话费输入为非法浮点数,请重新输入!");
                return Result::kAskFee;
            }
            if (!ShowConfirm("是否确定修改话单话费?")) return Result::kDeclined;
            // The update also sets valid_flag to '1' and requires pay_flag '0', so a ticket paid
            // meanwhile changes no row and the attempt fails. The settlement's fee changes only
            // after the row did.
            if (!ExactlyOne(db_, "update tbl_ticket set total_fee=" + fee->SqlFen() + ",valid_flag='1'" +
                                     KeyOf(db_, ticket) + " and pay_flag='0'")) {
                ShowError("修改话单话费失败!");
                return Result::kFailed;
            }
            settlement.SetTicketFee(index, *fee);
            return Result::kDone;
        }
        case Type::kNextCustomer:
            // Nothing is written to the database: the ticket only leaves this settlement's list
            // and stays unpaid for the booth's next customer.
            if (!ShowConfirm("是否确定置为下个用户话单?")) return Result::kDeclined;
            settlement.RemoveTicket(index);
            return Result::kDone;
        case Type::kBadDebt: {
            if (!ShowConfirm("是否确定置为呆死帐话单?")) return Result::kDeclined;
            const std::string key = KeyOf(db_, ticket);
            CDbTransaction transaction(db_);
            // The steps run in order and stop at the first false. The first sets pay_flag to '2',
            // and the insert and delete find the row by that flag, so all three touch the same
            // ticket. If the commit's answer is lost, WrittenOff decides from the history table.
            const bool done =
                transaction.Started() &&
                ExactlyOne(db_, "update tbl_ticket set pay_flag='2'" + key + " and pay_flag='0'") &&
                ExactlyOne(
                    db_,
                    "insert into tbl_ticket_hist (eia_name,eia_no,port_no,csn,caller,called,valid_flag,"
                    "caller_flag,start_time,end_time,time_span,stime_span,counter,total_fee,"
                    "discounted_fee,pay_flag,user_csn,call_type,rate,reserv1,reserv2) "
                    "select eia_name,eia_no,port_no,csn,caller,called,valid_flag,caller_flag,start_time,"
                    "end_time,time_span,stime_span,counter,total_fee,discounted_fee,pay_flag,user_csn,"
                    "call_type,rate,reserv1,reserv2 from tbl_ticket" +
                        key + " and pay_flag='2'") &&
                ExactlyOne(db_, "delete from tbl_ticket" + key + " and pay_flag='2'") &&
                // The log row goes in with the write-off: the shift's takings read it from there.
                WriteLogToTable(db_, operId, kLogWriteOff,
                                WriteOffMemo(ticket.fee, settlement.PhoneId(), ticket.csn)) &&
                (transaction.Commit() || (transaction.AnswerLost() && WrittenOff(key)));
            if (!done) {
                TraceMsg(1, "CTicketDisposition: write-off of ticket %s failed: %s", ticket.csn.c_str(),
                         db_.ErrorText().c_str());
                ShowError("把话单置为呆死帐话单失败!");
                return Result::kFailed;
            }
            // The ticket leaves the list only once the write-off is known to be stored.
            settlement.RemoveTicket(index);
            return Result::kDone;
        }
    }
    return Result::kNothing;
}
