/*
 * Backs the lock manager dialog: it fills the operation-type, box and phone lists from the
 * database and turns a confirmed choice into lock commands on an ILockTarget. InitOperType must
 * have run before BtnOkEvent, since the chosen operation's name is looked up in the operTypes_ it
 * loaded. Each Init method returns a row count, or -1 after showing an error, and every method
 * traces its begin and end.
 */
#include "monitor/clockmgrcore.h"

#include "common/messages.h"
#include "common/trace.h"
#include "store/cdboper.h"

#include <charconv>
#include <cstdlib>

namespace {

constexpr const char* kAll = "all";

// Strips spaces, tabs and line ends at both ends; "  OP001\r\n" becomes "OP001", and a text of
// only whitespace becomes empty.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// An empty selection counts as "all", so choosing nothing in a list acts on every box or phone.
bool IsAll(const std::string& text) {
    return text.empty() || text == kAll;
}

}  // namespace

int CLockMgrCore::InitOperType() {
    TraceMsg(0, "Begin TFrmLockMgr::InitOperType");
    // Cleared first, so after a failed query the list is empty and BtnOkEvent finds no code.
    operTypes_.clear();
    int result = -1;
    if (db_.Query(
            "select Param_Code,Param_Name,Param_Value from tbl_param_code where param_code like 'OP%'")) {
        const int rows = db_.NumRows();
        for (int row = 1; row <= rows; ++row) {
            operTypes_.push_back({db_.FieldValue("Param_Code", row), db_.FieldValue("Param_Name", row),
                                  db_.FieldValue("Param_Value", row)});
        }
        result = rows;
    } else {
        ShowError("初始化操作类型下拉框失败!");
    }
    TraceMsg(0, "End TFrmLockMgr::InitOperType");
    return result;
}

int CLockMgrCore::InitEIAName(std::vector<std::string>& names) {
    TraceMsg(0, "Begin TFrmLockMgr::InitEIAName");
    // "all" is always the first entry, even when the query fails.
    names.assign(1, kAll);
    int result = -1;
    if (db_.Query("select eia_name from tbl_eia_info")) {
        const int rows = db_.NumRows();
        for (int row = 1; row <= rows; ++row) names.push_back(db_.FieldValue("eia_name", row));
        result = rows;
    } else {
        ShowError("初始化EIA设备序列号下拉框失败!");
    }
    TraceMsg(0, "End TFrmLockMgr::InitEIAName");
    return result;
}

int CLockMgrCore::InitPort(const std::string& eiaName, std::vector<std::string>& phones) {
    TraceMsg(0, "Begin TFrmLockMgr::InitPort");
    phones.assign(1, kAll);
    int result = -1;
    if (db_.Query("select phone_id,port_no from tbl_phone where eia_name='" + db_.Escape(eiaName) + "'")) {
        const int rows = db_.NumRows();
        for (int row = 1; row <= rows; ++row) phones.push_back(db_.FieldValue("phone_id", row));
        result = rows;
    } else {
        ShowError("初始化话机编号下拉框失败!");
    }
    TraceMsg(0, "End TFrmLockMgr::InitPort");
    return result;
}

CLockMgrCore::OkResult CLockMgrCore::BtnOkEvent(const LockChoice& choice, ILockTarget& target) {
    TraceMsg(0, "Begin TFrmLockMgr::BtnOkEvent");
    // An unknown name yields an empty code after trimming, which stops here with the dialog left
    // open.
    const std::string code = Trimmed(CDBOper::ParamCodeByName(choice.operName, operTypes_));
    if (code.empty()) {
        ShowInfo("请先选择操作类型!");
        TraceMsg(0, "End TFrmLockMgr::BtnOkEvent");
        return OkResult::kNoOperType;
    }
    // Only OP001 (unlock) and OP002 (lock) send anything; any other code still returns kDone with
    // no command sent.
    if (code == "OP001" || code == "OP002") {
        const bool lock = code == "OP002";
        // The box choice is checked first: "all" boxes locks everything whatever phone is chosen.
        if (IsAll(choice.eiaName)) {
            target.LockAllEia(lock);
        } else if (IsAll(choice.phone)) {
            target.LockEia(choice.eiaName, lock);
        } else {
            // The phone is looked up again: its own box and port count, not the box chosen above.
            int phoneId = 0;
            const std::string& text = choice.phone;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), phoneId);
            // The whole text must be digits: "12a" or an empty string sends nothing and still
            // returns kDone.
            if (error == std::errc() && end == text.data() + text.size()) {
                // A failed query shows an error, and a phone id with no row sends nothing; both
                // still end in kDone.
                if (!db_.Query("select eia_name,port_no  from tbl_phone where phone_id=" +
                               std::to_string(phoneId))) {
                    ShowError("获取话机所属EIA和端口位置号失败!");
                } else if (db_.NumRows() > 0) {
                    const std::string eiaName = db_.FieldValue("eia_name", 1);
                    // atoi gives 0 for a port text that is not a number.
                    const int port = std::atoi(db_.FieldValue("port_no", 1).c_str());
                    target.LockPort(eiaName, port, lock);
                }
            }
        }
    }
    TraceMsg(0, "End TFrmLockMgr::BtnOkEvent");
    return OkResult::kDone;
}
