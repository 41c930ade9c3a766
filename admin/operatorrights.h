#pragma once

#include <string>

// Who may change whom in the operator manager. Each check gives an empty text when allowed,
// else the message to show. Ids are the stored user_id values; "ipdb" is the built-in super
// user, "RT001" the super user's rights code. Only super users manage operators at all.
namespace operatorrights {

inline constexpr const char* kBuiltIn = "ipdb";
inline constexpr const char* kSuperUser = "RT001";

struct Operator {
    std::string id;
    std::string right;
};

std::string MayAdd(const Operator& current);
std::string MayChangeType(const Operator& current, const Operator& target);
std::string MayChangePassword(const Operator& current, const Operator& target);
std::string MayDelete(const Operator& current, const Operator& target);

// The same ids as the database sees them (letter case ignored).
bool SameId(const std::string& a, const std::string& b);

}  // namespace operatorrights
