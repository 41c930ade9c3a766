/*
 * Manages tbl_sys_user for the operator windows. Each change first checks the typed fields, then
 * reads the target row through Find. It then asks operatorrights whether the operator held in the
 * data module (Current) may do it, and only then writes, hashing any new password. Every SQL value
 * goes through Quote, which escapes it. When the logged-in operator's password changes, the data
 * module's copy is replaced so the lock keeps accepting the stored password.
 */
#include "admin/coperatorstore.h"

#include "common/messages.h"
#include "common/operatorpassword.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"

#include <algorithm>

using operatorrights::Operator;

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Zeroes the characters before clearing, so the old password's bytes are overwritten in the
// string's buffer rather than just dropped.
void Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace

Operator COperatorStore::Current() const {
    return {module_.CurOperID, module_.CurOperRight};
}

std::string COperatorStore::Quote(const std::string& text) {
    return "'" + db_.Escape(text) + "'";
}

bool COperatorStore::LoadRightTypes(ParamCodeList& types) {
    // Finding no RT% codes is reported the same way as a database error.
    if (db_.LoadParamCodes("'RT%'", types) <= 0) {
        ShowError("获取操作员类型失败!");
        return false;
    }
    return true;
}

bool COperatorStore::LoadOperators(std::vector<Row>& rows) {
    // An inner join: an operator whose user_autho has no RT% row in tbl_param_code is left out of
    // the list.
    if (db_.Query("select a.user_id,a.user_autho,b.param_name from tbl_sys_user a,tbl_param_code b "
                  "where a.user_autho=b.param_code and b.param_code like 'RT%' order by a.user_id") != 1) {
        ShowError("获取操作员信息失败!");
        return false;
    }
    rows.clear();
    const int count = db_.NumRows();
    for (int n = 1; n <= count; ++n) {
        rows.push_back(
            {db_.FieldValue("user_id", n), db_.FieldValue("user_autho", n), db_.FieldValue("param_name", n)});
    }
    return true;
}

bool COperatorStore::Find(const std::string& id, Operator& found) {
    // A query error and an absent row both give false. The returned id is the row's own user_id,
    // which may differ in letter case from the one asked for.
    if (db_.Query("select user_id,user_autho from tbl_sys_user where user_id=" + Quote(id)) != 1 ||
        db_.NumRows() < 1) {
        return false;
    }
    found = {db_.FieldValue("user_id", 1), db_.FieldValue("user_autho", 1)};
    return true;
}

bool COperatorStore::Add(const std::string& idField, const std::string& password, const std::string& confirm,
                         const std::string& right) {
    const std::string id = Trimmed(idField);
    if (id.empty()) {
        ShowInfo("操作员不能为空,请输入!");
        return false;
    }
    if (password != confirm) {
        ShowInfo("确认密码错误,请重新输入!");
        return false;
    }
    if (right.empty()) {
        ShowInfo("请选择操作员类型");
        return false;
    }
    // The rights check follows the field checks, so a missing field is reported first, even to an
    // operator who may not add.
    if (const std::string refused = operatorrights::MayAdd(Current()); !refused.empty()) {
        ShowInfo(refused);
        return false;
    }
    if (db_.Query("select user_id from tbl_sys_user where user_id=" + Quote(id)) != 1) {
        ShowError("判断数据库中是否已经存在相同的操作员失败!");
        return false;
    }
    if (db_.NumRows() > 0) {
        ShowInfo("该操作员已经存在,请修改操作员!");
        return false;
    }
    // An empty hash means hashing failed. done stays 0, so nothing is inserted and the failure is
    // reported.
    const std::string hash = HashOperatorPassword(password);
    const int done = hash.empty()
                         ? 0
                         : db_.ExecuteInsert("insert tbl_sys_user(user_id,passwd,user_autho) values(" +
                                             Quote(id) + "," + Quote(hash) + "," + Quote(right) + ")");
    if (done != 1) {
        ShowError("增加操作员失败!");
        return false;
    }
    return true;
}

bool COperatorStore::Modify(const std::string& id, const std::string& password, const std::string& confirm,
                            const std::string& right) {
    if (Trimmed(id).empty()) {
        ShowInfo("请先选择要修改的操作员!");
        return false;
    }
    if (password != confirm) {
        ShowInfo("确认密码错误,请重新输入!");
        return false;
    }
    if (right.empty()) {
        ShowInfo("请选择操作员类型");
        return false;
    }
    Operator target;
    if (!Find(Trimmed(id), target)) {
        ShowError("修改操作员失败!");
        return false;
    }
    // Rights are checked only for what actually changes. For example, a non-super operator may
    // save its own row with a new password as long as the type stays.
    const bool typeChanges = right != target.right;
    // An empty edit keeps the password; anything else, blanks included, is the new one.
    const bool passwordChanges = !password.empty();
    std::string refused;
    if (typeChanges) refused = operatorrights::MayChangeType(Current(), target);
    if (refused.empty() && passwordChanges) refused = operatorrights::MayChangePassword(Current(), target);
    if (!refused.empty()) {
        ShowInfo(refused);
        return false;
    }
    if (!typeChanges && !passwordChanges) return true;
    // The type is always in the SET list. With a new password it becomes "passwd=…,user_autho=…",
    // so both change in one statement.
    std::string set = "user_autho=" + Quote(right);
    if (passwordChanges) {
        const std::string hash = HashOperatorPassword(password);
        if (hash.empty()) {
            ShowError("修改操作员失败!");
            return false;
        }
        set = "passwd=" + Quote(hash) + "," + set;
    }
    // target.id is the stored id, so exactly one row should match, and AffectedRows must confirm
    // that.
    if (db_.Execute("update tbl_sys_user set " + set + " where user_id=" + Quote(target.id)) != 1 ||
        db_.AffectedRows() != 1) {
        ShowError("修改操作员失败!");
        return false;
    }
    // The lock asks for the password now stored.
    if (passwordChanges && operatorrights::SameId(target.id, module_.CurOperID)) {
        Wipe(module_.CurOperPwd);
        module_.CurOperPwd = password;
    }
    return true;
}

bool COperatorStore::Delete(const std::string& id) {
    if (Trimmed(id).empty()) {
        ShowInfo("请先选择要删除的操作员!");
        return false;
    }
    Operator target;
    if (!Find(Trimmed(id), target)) {
        ShowError("删除操作员失败!");
        return false;
    }
    if (const std::string refused = operatorrights::MayDelete(Current(), target); !refused.empty()) {
        ShowInfo(refused);
        return false;
    }
    // The confirmation comes after every check, so it is asked only for a delete that would be
    // allowed.
    if (!ShowConfirm("是否确认删除?")) return false;
    if (db_.Execute("delete from tbl_sys_user where user_id=" + Quote(target.id)) != 1 ||
        db_.AffectedRows() != 1) {
        ShowError("删除操作员失败!");
        return false;
    }
    return true;
}

bool COperatorStore::ChangeOwnPassword(const std::string& oldPassword, const std::string& newPassword,
                                       const std::string& confirm) {
    // The old password is compared with the in-memory copy set at login, not with the database.
    if (oldPassword != module_.CurOperPwd) {
        ShowInfo("输入原密码错误!");
        return false;
    }
    if (newPassword != confirm) {
        ShowInfo("新密码输入不一致!");
        return false;
    }
    const std::string hash = HashOperatorPassword(newPassword);
    if (hash.empty() ||
        db_.Execute("update tbl_sys_user set passwd=" + Quote(hash) +
                    " where user_id=" + Quote(module_.CurOperID)) != 1 ||
        db_.AffectedRows() != 1) {
        ShowError("数据库有错,修改密码失败!");
        return false;
    }
    ShowInfo("修改密码成功!");
    // The in-memory copy changes only after the update succeeded.
    Wipe(module_.CurOperPwd);
    module_.CurOperPwd = newPassword;
    return true;
}
