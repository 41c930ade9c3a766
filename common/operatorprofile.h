#pragma once

#include <string>

// The rights code of tbl_sys_user.user_autho decides what an operator may do. The cashier's code
// gives the counter's daily work only; every other code is an owner's, who also sets the shop up,
// restores its data and starts the configuration tool.
namespace operatorprofile {

inline constexpr const char* kCashierRight = "RT002";

inline bool IsOwner(const std::string& rightCode) {
    return rightCode != kCashierRight;
}

}  // namespace operatorprofile
