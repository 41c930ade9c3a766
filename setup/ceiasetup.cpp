/*
 * Keeps the box types and the configured boxes loaded from the database, and adds, retypes and
 * deletes boxes for the box dialog. Each change checks the operator's entries first, then the
 * rights code, then the database. After a successful write it reloads boxes_, so Boxes() matches
 * the table. LoadTypes must run before Add or Modify, since PortCountOf reads only types_. Delete
 * takes the port count it hands to the monitor from boxes_ as last loaded. The site monitor is
 * told only after a box was inserted or deleted, never after a refusal or a failed write.
 */
#include "setup/ceiasetup.h"

#include "booths/isitemonitor.h"
#include "common/messages.h"
#include "common/trace.h"
#include "setup/cphoneuse.h"
#include "setup/setuptext.h"
#include "store/cdboper.h"
#include "store/cdbtransaction.h"

#include <cstdlib>

using setuptext::Trimmed;

CEiaSetup::CEiaSetup(CDBOper& db, ISiteMonitor& monitor, std::string operRight)
    : db_(db), monitor_(monitor), operRight_(std::move(operRight)) {}

// Only the cashier rights code is refused; every other code may set up.
bool CEiaSetup::MaySetUp() const {
    if (operRight_ != setuptext::kCashierRight) return true;
    ShowInfo("当前操作员没有设置EIA和话机的权限!");
    return false;
}

bool CEiaSetup::LoadTypes() {
    // A result of zero or less counts as failure, so an empty type list is refused too, and types_
    // is cleared then.
    if (db_.LoadParamCodes("'ET%'", types_) <= 0) {
        types_.clear();
        ShowError("初始化EIA类型下拉框选项失败!");
        return false;
    }
    return true;
}

bool CEiaSetup::LoadBoxes() {
    boxes_.clear();
    // Every box is listed, also one whose port count no type has: it counts against the limit
    // and must stay within reach of the delete button.
    if (db_.Query("select eia_name,comm_no,port_num from tbl_eia_info order by eia_name") != 1) {
        ShowError("初始化EIA类型下拉框选项失败!");
        return false;
    }
    // Result rows are numbered from 1.
    for (int n = 1, rows = db_.NumRows(); n <= rows; ++n) {
        EiaRow row;
        row.eia_name = db_.FieldValue("eia_name", n);
        row.port_num = std::atoi(db_.FieldValue("port_num", n).c_str());
        row.typeName = TypeNameOf(row.port_num);
        // A box whose port count no type has, say 24, is listed under the text "24".
        if (row.typeName.empty()) row.typeName = std::to_string(row.port_num);
        boxes_.push_back(row);
    }
    return true;
}

int CEiaSetup::PortCountOf(const std::string& typeName) const {
    for (const ParamCode& type : types_) {
        if (type.name == typeName) {
            // A value that is not plain digits, or is above 64, gives -1 just as an unknown name
            // does, so such a type cannot be chosen.
            const auto count = setuptext::WholeNumber(Trimmed(type.value), 64);
            return count ? static_cast<int>(*count) : -1;
        }
    }
    return -1;
}

std::string CEiaSetup::TypeNameOf(int portNum) const {
    for (const ParamCode& type : types_) {
        // A type value that does not parse never equals portNum and is skipped; of two types with
        // the same count the first in types_ wins.
        if (setuptext::WholeNumber(Trimmed(type.value), 64) == portNum) return type.name;
    }
    return {};
}

CEiaSetup::Outcome CEiaSetup::Add(const std::string& serialText, const std::string& typeText) {
    TraceMsg(1, "Begin TdlgEIAMgr::AddEIA");
    const std::string serial = Trimmed(serialText);
    const std::string typeName = Trimmed(typeText);
    if (serial.empty()) {
        ShowInfo("EIA设备序列号不能为空,请输入!");
        return {false, Field::kSerial};
    }
    // Both entry checks come before the rights check, so a bad entry is reported even to an
    // operator without rights.
    const int ports = PortCountOf(typeName);
    if (typeName.empty() || ports < 0) {
        ShowInfo("EIA类型不能为空,请选择!");
        return {false, Field::kType};
    }
    if (!MaySetUp()) return {};
    // The duplicate test uses the trimmed serial; Escape keeps a quote inside a serial from ending
    // the SQL string.
    if (db_.Query("select eia_name from tbl_eia_info where eia_name='" + db_.Escape(serial) + "'") != 1) {
        ShowError("判断是否已经存在相同EIA失败!");
        return {};
    }
    if (db_.NumRows() > 0) {
        ShowInfo("该EIA已经存在,请修改EIA设备序列号!");
        return {false, Field::kSerial};
    }
    // The limit counts the boxes the monitor holds, not table rows, and comes after the duplicate
    // test, so a repeated serial is reported as such.
    if (monitor_.BoxCount() >= kMaxBoxes) {
        ShowError("不能超过最大EIA数16个");
        return {};
    }
    if (db_.ExecuteInsert("insert tbl_eia_info(eia_name,comm_no,port_num) values('" + db_.Escape(serial) +
                          "',0," + std::to_string(ports) + ")") != 1) {
        ShowError("增加EIA失败!");
        return {};
    }
    // Reloaded so Boxes() lists the new box; the monitor hears only now that the insert succeeded.
    LoadBoxes();
    monitor_.BoxAdded(serial, true);
    return {true, Field::kNone};
}

CEiaSetup::Outcome CEiaSetup::Modify(const std::string& serialText, const std::string& typeText) {
    TraceMsg(1, "Begin TdlgEIAMgr::ModifyEIA");
    const std::string serial = Trimmed(serialText);
    const std::string typeName = Trimmed(typeText);
    if (serial.empty()) {
        ShowInfo("请先选择要修改的EIA!");
        return {false, Field::kSerial};
    }
    const int ports = PortCountOf(typeName);
    if (typeName.empty() || ports < 0) {
        ShowInfo("EIA类型不能为空,请选择!");
        return {false, Field::kType};
    }
    if (!MaySetUp()) return {};
    // A phone on a port the new type lacks could never be reached nor moved by the dialogs.
    if (db_.Query("select max(port_no) MaxPortNo from tbl_phone where eia_name='" + db_.Escape(serial) +
                  "'") != 1) {
        ShowError("修改EIA失败!");
        return {};
    }
    // max() gives one row with an empty value when the box has no phones, which skips the test.
    // Example: a phone on port 12 and an 8-port type: 12 >= 8, so the change is refused and the
    // text asks for at least 13 ports.
    const std::string highest = db_.FieldValue("MaxPortNo", 1);
    if (!highest.empty() && std::atoi(highest.c_str()) >= ports) {
        ShowInfo("该EIA的端口位置" + highest + "上有话机,EIA类型的端口数不能小于" +
                 std::to_string(std::atoi(highest.c_str()) + 1) + "!");
        return {false, Field::kType};
    }
    // Only port_num changes; the monitor is not told of a retype.
    if (db_.Execute("update tbl_eia_info set port_num=" + std::to_string(ports) + " where eia_name='" +
                    db_.Escape(serial) + "'") != 1) {
        ShowError("修改EIA失败!");
        return {};
    }
    LoadBoxes();
    return {true, Field::kNone};
}

bool CEiaSetup::Delete(const std::string& serialText) {
    TraceMsg(1, "Begin TdlgEIAMgr::DeleteEIA");
    const std::string serial = Trimmed(serialText);
    if (serial.empty()) {
        ShowInfo("请先选择要删除的EIA!");
        return false;
    }
    // Confirmation is asked before the rights check, so a cashier still sees the question first.
    if (!ShowConfirm("是否确认删除!")) return false;
    if (!MaySetUp()) return false;
    std::string why;
    // Any phone of the box with unpaid tickets or a balance blocks the deletion; -1 means a
    // message was already shown.
    const int use = CPhoneUse(db_).BoxInUse(serial, why);
    if (use < 0) return false;
    if (use > 0) {
        ShowInfo(why);
        return false;
    }
    // The count comes from boxes_ as last loaded; a serial not listed there passes 0 to the
    // monitor.
    int ports = 0;
    for (const EiaRow& row : boxes_) {
        if (row.eia_name == serial) ports = row.port_num;
    }
    // The phones and their box go together: phones left without a box would keep tiles that
    // no box can ever light.
    {
        // Both deletes run inside one transaction, and success needs both statements and the
        // commit; any failure shows its message and returns before the reload and before the
        // monitor hears.
        CDbTransaction transaction(db_);
        if (!transaction.Started() ||
            db_.Execute("delete from tbl_phone where eia_name='" + db_.Escape(serial) + "'") != 1) {
            ShowError("删除指定EIA下所有话机失败!");
            return false;
        }
        if (db_.Execute("delete from tbl_eia_info where eia_name='" + db_.Escape(serial) + "'") != 1 ||
            !transaction.Commit()) {
            ShowError("删除EIA失败!");
            return false;
        }
    }
    // Reload first, then tell the monitor, with the port count the box had.
    LoadBoxes();
    monitor_.BoxRemoved(serial, ports);
    return true;
}
