/*
 * Decides whether a phone, or every phone of a box, still has money open. It looks first for
 * unpaid tickets on the phone's box and port, then for a non-zero prepaid balance read through
 * CPayRecords. The answers 1, 0 and -1 follow the header, and the first phone in use ends
 * BoxInUse.
 */
#include "setup/cphoneuse.h"

#include "cashier/cpayrecords.h"
#include "common/messages.h"
#include "store/cdboper.h"

#include <cstdlib>
#include <vector>

int CPhoneUse::InUse(int phoneId, const std::string& eiaName, int portNo, std::string& why) {
    if (db_.Query("select count(*) n from tbl_ticket where eia_name='" + db_.Escape(eiaName) +
                  "' and port_no=" + std::to_string(portNo) + " and pay_flag='0'") != 1) {
        ShowError("查询话机未结话单失败!");
        return -1;
    }
    // One ticket with pay_flag '0' is enough to block.
    if (std::atoi(db_.FieldValue("n", 1).c_str()) > 0) {
        why = "话机" + std::to_string(phoneId) + "还有未结清的话单,请先结账!";
        return 1;
    }
    CPayRecords records(db_);
    const std::optional<Money> balance = records.ReadBalance(phoneId);
    // This core shows its own messages: the pay records leave theirs to their caller.
    for (const CashierMessage& message : records.TakeMessages()) ShowError(message.text);
    if (!balance) return -1;
    // Any balance other than a default Money blocks.
    if (*balance != Money()) {
        why = "话机" + std::to_string(phoneId) + "还有预存款,请先退还!";
        return 1;
    }
    return 0;
}

int CPhoneUse::BoxInUse(const std::string& eiaName, std::string& why) {
    if (db_.Query("select phone_id,port_no from tbl_phone where eia_name='" + db_.Escape(eiaName) + "'") !=
        1) {
        ShowError("查询EIA下的话机失败!");
        return -1;
    }
    // The rows are copied out before InUse runs, because InUse sends its own queries through the
    // same db_.
    std::vector<std::pair<int, int>> phones;
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        phones.emplace_back(std::atoi(db_.FieldValue("phone_id", n).c_str()),
                            std::atoi(db_.FieldValue("port_no", n).c_str()));
    }
    for (const auto& [id, port] : phones) {
        const int use = InUse(id, eiaName, port, why);
        // Returns at the first phone in use or the first failure; why then holds that phone's
        // message.
        if (use != 0) return use;
    }
    return 0;
}
