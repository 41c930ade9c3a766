/*
 * Checks login and handover attempts one at a time. Attempt trims the id and reads the operator's
 * row, then lets VerifyOperatorPassword decide. On success it replaces the data module's operator
 * fields with the stored id, the typed password, the rights code and the current time. Fail turns
 * a counted refusal into GiveUp once the count passes kFreeTries. LoadRemembered and
 * SaveRemembered are static and touch only the settings store, where the password is kept
 * scrambled.
 */
#include "admin/cloginauth.h"

#include "common/messages.h"
#include "common/operatorpassword.h"
#include "common/scrambler.h"
#include "common/settings.h"
#include "common/trace.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"

#include <ctime>
#include <vector>

namespace {

// Strips spaces, tabs, CR and LF from the ends only, so " ipdb " becomes "ipdb" while "a b" stays.
// An all-blank text gives an empty string.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Now, as the operation log writes its times.
std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own tm rather than a shared static one. The 32-byte buffer
    // holds the 19 characters the format produces.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

CLoginAuth::CLoginAuth(CDBOper& db, TDataModuleMgr& module, Mode mode)
    : db_(db), module_(module), mode_(mode) {}

// attempts_ has already been raised when this runs. With kFreeTries 3, the first three refusals
// show their own text and the fourth gives up. Database errors return Failed directly and never
// reach this.
CLoginAuth::Outcome CLoginAuth::Fail(Outcome outcome, const char* text) {
    if (attempts_ > kFreeTries) {
        ShowInfo(mode_ == Mode::Login ? "输入次数已到,退出登录!" : "不能交班!");
        return Outcome::GiveUp;
    }
    ShowInfo(text);
    return outcome;
}

CLoginAuth::Outcome CLoginAuth::Attempt(const std::string& idField, const std::string& password) {
    const std::string id = Trimmed(idField);
    if (id.empty()) {
        ShowInfo("操作员不能为空!");
        return Outcome::EmptyId;
    }
    // The count rises only after the empty-id check, so blank ids never use up a try. Every later
    // return keeps the count, errors included.
    ++attempts_;
    // The id is a bound value, so nothing typed can change the statement; the row's own user_id
    // becomes the operator's id, since the comparison ignores letter case.
    std::vector<std::vector<std::string>> rows;
    if (db_.QueryBound("select user_id,passwd,user_autho from tbl_sys_user where user_id=?", {id}, rows) !=
        1) {
        ShowError("从数据库取密码失败!");
        return Outcome::Failed;
    }
    if (rows.empty()) return Fail(Outcome::UnknownId, "操作员不存在,请重新输入!");
    const std::string storedId = rows[0][0];
    const std::string stored = rows[0][1];
    const std::string right = rows[0][2];
    // A stored value that is neither a hash nor unscramblable is reported as unreadable, not as a
    // wrong password.
    if (!IsOperatorPasswordHash(stored)) {
        bool ok = false;
        UnscramblePassword(stored, &ok);
        if (!ok) {
            ShowError("密码解密错误!");
            return Outcome::Failed;
        }
    }
    const PasswordCheck check = VerifyOperatorPassword(stored, password);
    if (check == PasswordCheck::Mismatch) return Fail(Outcome::WrongPassword, "密码错误,请重新输入密码!");
    if (check == PasswordCheck::MatchLegacy) {
        // An old scrambled password is replaced by its hash now; the login goes on either way.
        const std::string hash = HashOfLegacyPassword(stored);
        const bool rewritten = !hash.empty() &&
                               db_.Execute("update tbl_sys_user set passwd='" + db_.Escape(hash) +
                                           "' where user_id='" + db_.Escape(storedId) + "'") == 1 &&
                               db_.AffectedRows() == 1;
        // A failed rewrite is only traced. The scrambled value stays, so the next matching login
        // tries again.
        if (!rewritten)
            TraceAlways("rewriting the password of operator %s as a hash failed: %s", storedId.c_str(),
                        db_.ErrorText().c_str());
    }
    // The previous operator's fields are reset before the new ones are written.
    module_.ClearOperator();
    module_.CurOperID = storedId;
    module_.CurOperPwd = password;
    module_.CurOperRight = right;
    module_.CurOperSince = LocalTimeText();
    return Outcome::Success;
}

CLoginAuth::Remembered CLoginAuth::LoadRemembered() {
    Remembered values;
    values.id = settings::LoginUser();
    values.savePassword = settings::AutoSavePwd();
    const std::string scrambled = settings::LoginPwd();
    // A remembered password that does not unscramble is dropped, so the field starts empty.
    if (!scrambled.empty()) {
        bool ok = false;
        values.password = UnscramblePassword(scrambled, &ok);
        if (!ok) {
            values.password.clear();
            ShowError("密码解密错误!");
        }
    }
    return values;
}

void CLoginAuth::SaveRemembered(const std::string& idField, const std::string& password, bool savePassword) {
    bool ok = true;
    const std::string id = Trimmed(idField);
    // ok stays last in each &&, so every setter runs even after an earlier one failed. An empty id
    // keeps the remembered one.
    if (!id.empty()) ok = settings::SetLoginUser(id) && ok;
    ok = settings::SetAutoSavePwd(savePassword) && ok;
    if (savePassword) {
        if (!password.empty()) ok = settings::SetLoginPwd(ScramblePassword(password)) && ok;
    } else {
        ok = settings::SetLoginPwd("") && ok;
    }
    if (!ok) ShowError("写注册表失败!");
}
