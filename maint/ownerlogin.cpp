/*
 * Trims the typed id, fetches that operator's stored password and rights through a bound query,
 * and returns the first failing check's message, or an empty string when all pass.
 */
#include "maint/ownerlogin.h"

#include "common/operatorpassword.h"
#include "common/operatorprofile.h"
#include "common/trace.h"
#include "maint/restoredatabase.h"
#include "store/cdbconnection.h"

std::string CheckOwnerLogin(const CMySqlOptionFile::Values& connection, const std::string& schema,
                            const std::string& idField, const std::string& password) {
    const auto first = idField.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "操作员不能为空!";
    // Blanks, tabs and line breaks are cut at both ends: " bob\n" becomes "bob".
    const std::string id = idField.substr(first, idField.find_last_not_of(" \t\r\n") - first + 1);
    CDbConnection db;
    std::vector<std::vector<std::string>> rows;
    // The id goes in as a bound parameter, not as part of the SQL text; a failed open or query is
    // traced with the driver's error.
    if (!db.Open(ClientConnectionParam(connection, schema)) ||
        !db.RunBound("select passwd,user_autho from tbl_sys_user where user_id=?", {id}, rows)) {
        TraceAlways("CheckOwnerLogin %s", db.ErrorText().c_str());
        return "从数据库取密码失败!";
    }
    // Only the first row is checked.
    if (rows.empty()) return "操作员不存在,请重新输入!";
    if (VerifyOperatorPassword(rows[0][0], password) == PasswordCheck::Mismatch) return "密码错误,请重新输入密码!";
    if (!operatorprofile::IsOwner(rows[0][1])) return kOwnerOnlyText;
    return {};
}
