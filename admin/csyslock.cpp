#include "admin/csyslock.h"

#include "common/messages.h"
#include "store/tdatamodulemgr.h"

#include <cstddef>

CSysLock::Outcome CSysLock::TryUnlock(const std::string& idField, const std::string& password) {
    if (idField.find_first_not_of(" \t\r\n") == std::string::npos) {
        ShowInfo("操作员不能为空!");
        return Outcome::EmptyId;
    }
    const std::string& current = module_.CurOperPwd;
    // Equal lengths first, then every byte, so the time taken does not tell where a guess failed.
    unsigned char differ = current.size() == password.size() ? 0 : 1;
    for (std::size_t i = 0; i < current.size() && i < password.size(); ++i) {
        differ |= static_cast<unsigned char>(current[i] ^ password[i]);
    }
    const bool same = differ == 0;
    if (!same) {
        ShowInfo("密码错误,请重新输入密码.");
        return Outcome::WrongPassword;
    }
    unlocked_ = true;
    return Outcome::Unlocked;
}
