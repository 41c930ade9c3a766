#pragma once

#include "booths/ilocktarget.h"
#include "store/paramcode.h"

#include <string>
#include <vector>

class CDBOper;

// What the lock manager dialog shows chosen: the operation's name and the texts of the box and
// phone lists ("all" or empty for every one).
struct LockChoice {
    std::string operName;
    std::string eiaName;
    std::string phone;
};

// The lock manager without its widgets: the operation types, the box and phone lists, and which
// lock command a choice sends. The port monitor sends the commands.
class CLockMgrCore {
public:
    explicit CLockMgrCore(CDBOper& db) : db_(db) {}

    // The operation types (tbl_param_code rows "OP..."); their number, or -1 after a database
    // failure (message "初始化操作类型下拉框失败!").
    int InitOperType();
    const ParamCodeList& OperTypes() const { return operTypes_; }

    // "all" and every box name; the number of boxes, or -1 after a database failure (message
    // "初始化EIA设备序列号下拉框失败!", the list then holds "all" only).
    int InitEIAName(std::vector<std::string>& names);

    // "all" and the phone ids of the box; the number of phones, or -1 after a database failure
    // (message "初始化话机编号下拉框失败!").
    int InitPort(const std::string& eiaName, std::vector<std::string>& phones);

    enum class OkResult {
        kNoOperType,  // no known operation chosen: the message was shown, the dialog stays
        kDone,        // carried out (or nothing to do): the dialog closes
    };
    // Sends the chosen operation to the target: every box, one box, or the phone's own port.
    OkResult BtnOkEvent(const LockChoice& choice, ILockTarget& target);

private:
    CDBOper& db_;
    ParamCodeList operTypes_;
};
