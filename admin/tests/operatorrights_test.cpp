/*
 * Runs the pure rights functions over a table of acting and target operators. Each case lists the
 * expected message for changing the type, changing the password and deleting, where an empty
 * message means allowed. The cases cover the built-in super user, another super user and a
 * cashier, and MayAdd is checked separately.
 */
#include "admin/operatorrights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace operatorrights;

namespace {

const Operator kIpdb{"ipdb", "RT001"};
const Operator kBoss{"boss", "RT001"};
const Operator kChief{"chief", "RT001"};
const Operator kCash{"cash", "RT002"};
const Operator kTill{"till", "RT002"};

// Empty string, which the rights functions return to allow an action.
const std::string kOk;
const std::string kNoRight = "没有管理操作员的权限!";
const std::string kOwnType = "不能修改自己的操作员类型!";
const std::string kSuper = "不能修改超级用户!";
const std::string kSelf = "不能删除自己!";
const std::string kSuperDelete = "不能删除超级用户!";

// Expected messages for one pair: type change, password change, delete, in that order.
struct RightsCase {
    Operator current;
    Operator target;
    std::string type;
    std::string password;
    std::string remove;
};

TEST(OperatorRights, Matrix) {
    const std::vector<RightsCase> cases = {
        // The built-in super user manages everyone but cannot delete itself or change its type.
        {kIpdb, kIpdb, kOwnType, kOk, kSelf},
        {kIpdb, kChief, kOk, kOk, kOk},
        {kIpdb, kCash, kOk, kOk, kOk},
        // Another super user manages himself (password only) and the cashiers.
        {kBoss, kBoss, kOwnType, kOk, kSelf},
        {kBoss, kIpdb, kSuper, kSuper, kSuperDelete},
        {kBoss, {"IPDB", "RT001"}, kSuper, kSuper, kSuperDelete},
        {kBoss, kChief, kSuper, kSuper, kSuperDelete},
        {kBoss, kCash, kOk, kOk, kOk},
        // A cashier changes nothing but his own password.
        {kCash, kCash, kNoRight, kOk, kNoRight},
        {kCash, kIpdb, kNoRight, kNoRight, kNoRight},
        {kCash, kChief, kNoRight, kNoRight, kNoRight},
        {kCash, kTill, kNoRight, kNoRight, kNoRight},
    };
    for (const RightsCase& c : cases) {
        // Tags any failure with the pair, for example "boss -> chief", since the loop shares one
        // test.
        SCOPED_TRACE(c.current.id + " -> " + c.target.id);
        EXPECT_EQ(MayChangeType(c.current, c.target), c.type);
        EXPECT_EQ(MayChangePassword(c.current, c.target), c.password);
        EXPECT_EQ(MayDelete(c.current, c.target), c.remove);
    }
    EXPECT_EQ(MayAdd(kBoss), kOk);
    EXPECT_EQ(MayAdd(kCash), kNoRight);
}

}  // namespace
