/*
 * Keeps the phone list and the box names for the phone dialog, and adds, changes and deletes
 * single phones. Add and Modify both go through Check. It trims the entries, reads the box's phone
 * count and port count, and refuses the first bad entry with the field to focus. Only then do the
 * rights check and the database tests run. A successful write reloads phones_ and then tells the
 * site monitor, so a refused or failed save leaves the monitor untouched. Before a delete or a
 * move, the phone is checked for unpaid tickets on its stored box and port.
 */
#include "setup/cphonesetup.h"

#include "booths/isitemonitor.h"
#include "common/messages.h"
#include "common/trace.h"
#include "setup/cphoneuse.h"
#include "setup/setuptext.h"
#include "store/cdboper.h"

#include <climits>
#include <cstdlib>

using setuptext::Trimmed;
using setuptext::WholeNumber;

CPhoneSetup::CPhoneSetup(CDBOper& db, ISiteMonitor& monitor, std::string operRight)
    : db_(db), monitor_(monitor), operRight_(std::move(operRight)) {}

// Same rule as for boxes: only the cashier rights code is refused.
bool CPhoneSetup::MaySetUp() const {
    if (operRight_ != setuptext::kCashierRight) return true;
    ShowInfo("当前操作员没有设置EIA和话机的权限!");
    return false;
}

bool CPhoneSetup::LoadPhones() {
    phones_.clear();
    if (db_.Query("select phone_id,eia_name,port_no,phone_num from tbl_phone order by phone_id") != 1) {
        ShowError("获取话机失败!");
        return false;
    }
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        // Braced in PhoneRow's member order; an id or port that does not parse becomes 0 through
        // atoi.
        phones_.push_back({std::atoi(db_.FieldValue("phone_id", n).c_str()), db_.FieldValue("eia_name", n),
                           std::atoi(db_.FieldValue("port_no", n).c_str()), db_.FieldValue("phone_num", n)});
    }
    return true;
}

bool CPhoneSetup::LoadBoxNames() {
    boxNames_.clear();
    if (db_.Query("select eia_name from tbl_eia_info order by eia_name") != 1) {
        ShowError("查询EIA信息失败!");
        return false;
    }
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) boxNames_.push_back(db_.FieldValue("eia_name", n));
    return true;
}

// Both database reads come first, so a failing query is reported even before an empty entry is.
CPhoneSetup::Outcome CPhoneSetup::Check(const Input& input, bool adding, Checked& checked) {
    checked.eiaName = Trimmed(input.eiaName);
    checked.phoneNum = Trimmed(input.phoneNum);
    const std::string box = db_.Escape(checked.eiaName);
    if (db_.Query("select phone_id from tbl_phone where eia_name='" + box + "'") != 1) {
        ShowError("查询数据库中属于该EIA的话机数失败!");
        return {};
    }
    // Phones already on the box, used only by the box-full test when adding.
    const int onBox = db_.NumRows();
    if (db_.Query("select port_num from tbl_eia_info where eia_name='" + box + "'") != 1) {
        ShowError("查询EIA支持的最大话机数失败!");
        return {};
    }
    // Ports run from 0 to ports - 1, so ports is also the most phones the box can hold.
    const int ports = std::atoi(db_.FieldValue("port_num", 1).c_str());

    const std::string idText = Trimmed(input.phoneId);
    if (idText.empty()) {
        ShowInfo(adding ? "话机编号不能为空,请输入!" : "请先选择要修改的话机!");
        return {false, Field::kPhoneId};
    }
    // Digits only, at most INT_MAX, so the cast below cannot overflow; a sign or an inner blank is
    // refused.
    const auto id = WholeNumber(idText, INT_MAX);
    if (!id) {
        ShowInfo("话机编号必须为0~2147483647的整数!");
        return {false, Field::kPhoneId};
    }
    checked.phoneId = static_cast<int>(*id);
    if (checked.eiaName.empty()) {
        ShowInfo("所属EIA设备号不能为空,请选择!");
        return {false, Field::kEia};
    }
    const std::string portText = Trimmed(input.portNo);
    if (portText.empty()) {
        ShowInfo("端口位置不能为空,请输入!");
        return {false, Field::kPortNo};
    }
    // On adding, a full box is reported before the port is looked at: with 8 phones on an 8-port
    // box any port gives this message.
    if (adding && onBox >= ports) {
        ShowInfo("增加失败:超过EIA最大支持话机数!");
        return {false, Field::kEia};
    }
    const auto port = WholeNumber(portText, INT_MAX);
    // Example: on an 8-port box port 8 is refused, and the text shows the range 0~7.
    if (!port || *port >= ports) {
        ShowInfo("该EIA支持的端口位置范围为0~" + std::to_string(ports - 1));
        return {false, Field::kPortNo};
    }
    checked.portNo = static_cast<int>(*port);
    return {true, Field::kNone};
}

int CPhoneSetup::PortTaken(const Checked& phone, bool anyPhone) {
    // Selects every phone stored on that box and port.
    if (db_.Query("select phone_id from tbl_phone where eia_name='" + db_.Escape(phone.eiaName) +
                  "' and port_no=" + std::to_string(phone.portNo)) != 1) {
        ShowError("判断是否存在相同端口位置失败!");
        return -1;
    }
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        // With anyPhone any row counts; otherwise a row with the phone's own id is passed over, so
        // a phone that keeps its port while its number changes is not refused.
        if (anyPhone || std::atoi(db_.FieldValue("phone_id", n).c_str()) != phone.phoneId) return 1;
    }
    return 0;
}

CPhoneSetup::Outcome CPhoneSetup::Add(const Input& input) {
    TraceMsg(1, "Begin TdlgPortMgr::AddPort");
    Checked phone;
    // Check fills phone; a refusal is returned with its focus unchanged.
    if (Outcome checked = Check(input, true, phone); !checked.saved) return checked;
    if (!MaySetUp()) return {};
    // Phone ids are unique across all boxes, so the id is looked up without the box.
    if (db_.Query("select phone_id from tbl_phone where phone_id=" + std::to_string(phone.phoneId)) != 1) {
        ShowError("判断是否存在相同话机失败!");
        return {};
    }
    if (db_.NumRows() > 0) {
        ShowInfo("话机编号重复,请修改话机编号!");
        return {false, Field::kPhoneId};
    }
    const int taken = PortTaken(phone, true);
    if (taken < 0) return {};
    if (taken > 0) {
        ShowInfo("端口位置重复,请修改端口位置!");
        return {false, Field::kPortNo};
    }
    // The shop-wide limit counts the monitor's phones and is checked last, after both duplicate
    // tests.
    if (monitor_.PhoneCount() >= kMaxPhones) {
        ShowError("不能超过最大端口数64个");
        return {};
    }
    // The number is text: "0101234567" keeps its leading zero.
    if (db_.ExecuteInsert("insert tbl_phone(phone_id,eia_name,port_no,phone_num) values(" +
                          std::to_string(phone.phoneId) + ",'" + db_.Escape(phone.eiaName) + "'," +
                          std::to_string(phone.portNo) + ",'" + db_.Escape(phone.phoneNum) + "')") != 1) {
        ShowError("增加话机失败!");
        return {};
    }
    LoadPhones();
    monitor_.PhoneAdded(phone.eiaName, phone.portNo, phone.phoneId);
    return {true, Field::kNone};
}

CPhoneSetup::Outcome CPhoneSetup::Modify(const Input& input) {
    TraceMsg(1, "Begin TdlgPortMgr::ModifyPort");
    Checked phone;
    if (Outcome checked = Check(input, false, phone); !checked.saved) return checked;
    if (!MaySetUp()) return {};
    // anyPhone is false: the phone may stay on its own port.
    const int taken = PortTaken(phone, false);
    if (taken < 0) return {};
    if (taken > 0) {
        ShowInfo("端口位置重复,请修改端口位置!");
        return {false, Field::kPortNo};
    }
    // Unpaid tickets are found by box and port: a phone that moves with them unsettled would
    // leave them where no tile can settle them.
    if (db_.Query("select eia_name,port_no from tbl_phone where phone_id=" + std::to_string(phone.phoneId)) !=
        1) {
        ShowError("修改话机失败!");
        return {};
    }
    // The stored place of the phone, read before the update; tickets are looked for there, not at
    // the new place.
    const std::string oldBox = db_.FieldValue("eia_name", 1);
    const int oldPort = std::atoi(db_.FieldValue("port_no", 1).c_str());
    // A phone id with no row skips the ticket test. So does a save that keeps box and port, since
    // its tickets stay where they are found.
    if (db_.NumRows() > 0 && (oldBox != phone.eiaName || oldPort != phone.portNo)) {
        if (db_.Query("select count(*) n from tbl_ticket where eia_name='" + db_.Escape(oldBox) +
                      "' and port_no=" + std::to_string(oldPort) + " and pay_flag='0'") != 1) {
            ShowError("修改话机失败!");
            return {};
        }
        // Any unpaid ticket on the old place refuses the move, with the focus on the box entry.
        if (std::atoi(db_.FieldValue("n", 1).c_str()) > 0) {
            ShowInfo("话机" + std::to_string(phone.phoneId) + "还有未结清的话单,不能修改所属EIA或端口位置!");
            return {false, Field::kEia};
        }
    }
    // Every field is rewritten, the number as text.
    if (db_.Execute("update tbl_phone set eia_name='" + db_.Escape(phone.eiaName) +
                    "',port_no=" + std::to_string(phone.portNo) + ",phone_num='" +
                    db_.Escape(phone.phoneNum) + "' where phone_id=" + std::to_string(phone.phoneId)) != 1) {
        ShowError("修改话机失败!");
        return {};
    }
    LoadPhones();
    // The tile follows at once: the same phone id takes its new box and port.
    monitor_.PhoneAdded(phone.eiaName, phone.portNo, phone.phoneId);
    return {true, Field::kNone};
}

bool CPhoneSetup::Delete(const std::string& phoneIdText) {
    TraceMsg(1, "Begin TdlgPortMgr::DeletePort");
    const std::string idText = Trimmed(phoneIdText);
    // An empty or non-digit id reads as no phone chosen.
    const auto id = WholeNumber(idText, INT_MAX);
    if (!id) {
        ShowInfo("请先选择要删除的话机!");
        return false;
    }
    // Asked before the rights check, as in the box dialog.
    if (!ShowConfirm("是否确认删除?")) return false;
    if (!MaySetUp()) return false;
    const int phoneId = static_cast<int>(*id);
    if (db_.Query("select eia_name,port_no from tbl_phone where phone_id=" + std::to_string(phoneId)) != 1) {
        ShowError("删除话机失败!");
        return false;
    }
    // Only a stored phone is checked for money; an unknown id goes straight to the delete.
    if (db_.NumRows() > 0) {
        std::string why;
        // Box and port come from the stored row, not from the dialog.
        const int use = CPhoneUse(db_).InUse(phoneId, db_.FieldValue("eia_name", 1),
                                             std::atoi(db_.FieldValue("port_no", 1).c_str()), why);
        if (use < 0) return false;
        if (use > 0) {
            ShowInfo(why);
            return false;
        }
    }
    if (db_.Execute("delete from tbl_phone where phone_id=" + std::to_string(phoneId)) != 1) {
        ShowError("删除话机失败!");
        return false;
    }
    LoadPhones();
    // The monitor drops the tile by id only after the row is deleted and the list reloaded.
    monitor_.PhoneRemoved(phoneId);
    return true;
}
