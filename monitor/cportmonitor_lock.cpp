// Lock commands from the tiles, the lock manager and the cashier windows to the boxes. A
// command that cannot reach its box says so in the warning list: a cashier must never believe
// a booth locked that is not.
#include "monitor/cportmonitor.h"

#include "common/trace.h"
#include "frames/framebuild.h"
#include "link/cagent.h"
#include "link/ceiatable.h"
#include "store/cdatabase.h"

#include <cstdlib>

namespace {

std::string NotSentText(const std::string& eiaName, bool configured, bool lock) {
    return eiaName + (configured ? "不在线," : "未配置,") + (lock ? "闭锁" : "开锁") + "命令未发送,请检查!";
}

}  // namespace

// Checks the port range before anything else, then looks the box up. True only means the command
// was handed to the agent; nothing here waits for the box to answer.
bool CPortMonitor::LockPort(const std::string& eiaName, int port, bool lock) {
    if (port < 0 || port >= kPorts) {
        TraceAlways("EIA %s: 端口%d超出范围,不予闭锁", eiaName.c_str(), port);
        return false;
    }
    const int box = eiaTable_->GetIndexByName(eiaName);
    const EiaEntry entry = eiaTable_->Entry(box);
    // A name missing from the table (box < 0) gets the "not configured" wording. A known box with
    // no agent, not online, or without a connection number gets the "not online" wording, so the
    // cashier always sees why nothing was sent.
    if (box < 0 || !agent_ || entry.state != EIA_STATE_ONLINE || entry.conn_no < 0) {
        Warning(NotSentText(eiaName, box >= 0, lock));
        return false;
    }
    agent_->SendPortLock(entry.conn_no, static_cast<std::uint16_t>(entry.eia_no),
                         static_cast<std::uint8_t>(port), lock);
    // Unlocking also ends the prepaid guard's lock on the booth, so the guard lets it call on
    // credit until the deposit changes. A port without a phone gives a negative id, which the
    // guard does not find.
    if (!lock) LiftPrepaidLock(PhoneOfPort(box, port));
    return true;
}

// Collects the box's booth ports from tbl_phone, then sends them as one batch. The online check
// comes only after the query, so a box with no usable rows returns false without a warning.
bool CPortMonitor::LockEia(const std::string& eiaName, bool lock) {
    const std::string sql = "select phone_id,eia_name,port_no,phone_num from tbl_phone where eia_name='" +
                            db_->Escape(eiaName) + "'";
    if (db_->Query(sql) != 1) {
        view_.Message("查询指定的EIA信息失败");
        return false;
    }
    std::vector<std::uint8_t> ports;
    while (MYSQL_ROW row = db_->FetchRow()) {
        // A NULL port column becomes -1 and is skipped with a trace, like any port outside
        // 0..kPorts-1.
        const int port = row[2] != nullptr ? std::atoi(row[2]) : -1;
        // The size check caps the batch at kPorts entries; duplicate port rows are not merged.
        if (port < 0 || port >= kPorts || ports.size() >= static_cast<std::size_t>(kPorts)) {
            TraceAlways("EIA %s: 端口%d超出范围,不予闭锁", eiaName.c_str(), port);
            continue;
        }
        ports.push_back(static_cast<std::uint8_t>(port));
    }
    db_->FreeResult();
    if (ports.empty()) return false;  // no booth on the box, nothing to lock
    const int box = eiaTable_->GetIndexByName(eiaName);
    const EiaEntry entry = eiaTable_->Entry(box);
    if (box < 0 || !agent_ || entry.state != EIA_STATE_ONLINE || entry.conn_no < 0) {
        Warning(NotSentText(eiaName, box >= 0, lock));
        return false;
    }
    const PortLockBatch batch = MakePortLockBatch(static_cast<std::uint16_t>(entry.eia_no), lock, ports);
    // A batch the agent reports as not sent (0 or less) returns false with no warning, and prepaid
    // locks stay as they were.
    if (agent_->SendPortLockBatch(entry.conn_no, batch, lock) <= 0) return false;
    if (!lock) {
        for (const std::uint8_t port : ports) LiftPrepaidLock(PhoneOfPort(box, port));
    }
    return true;
}

// Tries every slot of the box table whose name is set. The result is true if any box took its
// batch; each box that could not be reached adds its own warning through LockEia.
bool CPortMonitor::LockAllEia(bool lock) {
    bool sent = false;
    for (int i = 0; i < kBoxes; ++i) {
        const std::string name = eiaTable_->Entry(i).name;
        if (!name.empty() && LockEia(name, lock)) sent = true;
    }
    return sent;
}
