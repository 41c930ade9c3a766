/*
 * Decides operator-management rights from the current operator and the target. Ids are compared
 * ignoring letter case, and rights are compared with kSuperUser. Each May function checks in a
 * fixed order and returns the first refusal text, or an empty text when allowed.
 */
#include "admin/operatorrights.h"

#include <algorithm>
#include <cctype>

namespace operatorrights {

namespace {

constexpr const char* kNoRight = "没有管理操作员的权限!";

bool IsBuiltIn(const Operator& op) {
    return SameId(op.id, kBuiltIn);
}
bool IsSuper(const Operator& op) {
    return op.right == kSuperUser;
}

// Another super user is managed by the built-in one only.
bool Guarded(const Operator& current, const Operator& target) {
    // For example, a super user other than ipdb acting on another super user gives true. ipdb, or
    // the target acting on itself, gives false.
    return !SameId(current.id, target.id) && IsSuper(target) && !IsBuiltIn(current);
}

}  // namespace

bool SameId(const std::string& a, const std::string& b) {
    // The length check keeps std::equal from reading past b. tolower takes unsigned char values,
    // so bytes above 127 are passed in range.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string MayAdd(const Operator& current) {
    return IsSuper(current) ? std::string() : kNoRight;
}

std::string MayChangeType(const Operator& current, const Operator& target) {
    if (!IsSuper(current)) return kNoRight;
    if (SameId(current.id, target.id)) return "不能修改自己的操作员类型!";
    if (Guarded(current, target)) return "不能修改超级用户!";
    return {};
}

std::string MayChangePassword(const Operator& current, const Operator& target) {
    if (SameId(current.id, target.id)) return {};
    if (!IsSuper(current)) return kNoRight;
    if (Guarded(current, target)) return "不能修改超级用户!";
    return {};
}

std::string MayDelete(const Operator& current, const Operator& target) {
    if (!IsSuper(current)) return kNoRight;
    if (SameId(current.id, target.id)) return "不能删除自己!";
    if (IsBuiltIn(target) || Guarded(current, target)) return "不能删除超级用户!";
    return {};
}

}  // namespace operatorrights
