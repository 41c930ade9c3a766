/*
 * Tests COperatorStore on a database seeded with two super users (RT001) and one cashier (RT002).
 * Before each change, LogInAs sets the acting operator in module_. The tests check the listing,
 * adding with id and password rules, and the rights matrix applied on Modify and Delete. They also
 * cover the delete confirmation and changing one's own password, including database refusals.
 * Results are read back directly with Right, Stored and real login attempts through CLoginAuth.
 */
#include "admin/coperatorstore.h"

#include "admin/cloginauth.h"
#include "admin/tests/admintestsupport.h"

#include <vector>

namespace {

class OperatorStoreTest : public AdminDbTest {
protected:
    void SetUp() override {
        AdminDbTest::SetUp();
        AddOperator("boss", "boss-pw", "RT001");
        AddOperator("chief", "chief-pw", "RT001");
        AddOperator("cash", "cash-pw", "RT002");
    }
    // The id is pasted into the SQL as is, so callers double any quote themselves, as with
    // "O''Neil".
    std::string Right(const std::string& id) {
        return db_.Scalar("select user_autho from tbl_sys_user where user_id='" + id + "'");
    }
    // Uses its own TDataModuleMgr and a silent recorder, so a check login neither replaces the
    // acting operator in module_ nor adds to the test's messages.
    bool LogsIn(const std::string& id, const std::string& password) {
        TDataModuleMgr other;
        MessageRecorder quiet;
        CLoginAuth auth(oper_, other, CLoginAuth::Mode::Login);
        return auth.Attempt(id, password) == CLoginAuth::Outcome::Success;
    }
    COperatorStore store_{oper_, module_};
};

TEST_F(OperatorStoreTest, ListsOperatorsWithTheirRightsNames) {
    std::vector<COperatorStore::Row> rows;
    ASSERT_TRUE(store_.LoadOperators(rows));
    // Four rows: the three from SetUp plus one more already present in the database. Rows come
    // ordered by id, so "cash" sorts before "chief".
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, "boss");
    EXPECT_EQ(rows[0].rightName, "超级用户");
    EXPECT_EQ(rows[1].id, "cash");
    EXPECT_EQ(rows[1].right, "RT002");
    EXPECT_EQ(rows[1].rightName, "收银员");
    ParamCodeList types;
    ASSERT_TRUE(store_.LoadRightTypes(types));
    EXPECT_EQ(types.size(), 2u);
}

TEST_F(OperatorStoreTest, AddsOperatorsWithHashedPasswordsAndTheirIdsAsTyped) {
    LogInAs("boss", "boss-pw", "RT001");
    YesRecorder messages;
    // Each failing call shows one message in this order: a blank id after trimming, a confirmation
    // unlike the password, no type, and an id that clashes with "cash" regardless of case.
    EXPECT_FALSE(store_.Add("  ", "a", "a", "RT002"));
    EXPECT_FALSE(store_.Add("new", "a", "b", "RT002"));
    EXPECT_FALSE(store_.Add("new", "a", "a", ""));
    EXPECT_FALSE(store_.Add("CASH", "a", "a", "RT002"));
    // The id is trimmed before storing, but the password keeps its blanks, as the two LogsIn
    // checks show.
    ASSERT_TRUE(store_.Add(" O'Neil ", " n-pw ", " n-pw ", "RT002"));
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{"info:操作员不能为空,请输入!", "info:确认密码错误,请重新输入!",
                                        "info:请选择操作员类型", "info:该操作员已经存在,请修改操作员!"}));
    EXPECT_EQ(Right("O''Neil"), "RT002");
    EXPECT_TRUE(IsOperatorPasswordHash(Stored("O''Neil")));
    EXPECT_TRUE(LogsIn("O'Neil", " n-pw "));
    EXPECT_FALSE(LogsIn("O'Neil", "n-pw")) << "the password is kept as typed, blanks included";
}

TEST_F(OperatorStoreTest, RightsAreCheckedOnSaveAndDelete) {
    LogInAs("boss", "boss-pw", "RT001");
    YesRecorder messages;
    const std::string chiefHash = Stored("chief");
    // Acting as "boss", a super user other than the built-in one: other super users cannot be
    // changed or deleted, "IPDB" included, himself not deleted, and his own type not changed.
    EXPECT_FALSE(store_.Modify("chief", "x", "x", "RT001"));
    EXPECT_FALSE(store_.Modify("chief", "", "", "RT002"));
    EXPECT_FALSE(store_.Delete("chief"));
    EXPECT_FALSE(store_.Delete("IPDB"));
    EXPECT_FALSE(store_.Delete("boss"));
    EXPECT_FALSE(store_.Modify("boss", "", "", "RT002"));
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{"info:不能修改超级用户!", "info:不能修改超级用户!",
                                        "info:不能删除超级用户!", "info:不能删除超级用户!",
                                        "info:不能删除自己!", "info:不能修改自己的操作员类型!"}));
    // None of the six refusals wrote anything: the hash, the right and the row count are
    // unchanged.
    EXPECT_EQ(Stored("chief"), chiefHash);
    EXPECT_EQ(Right("boss"), "RT001");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user"), "4");

    // Own password, and the cashiers.
    messages.shown.clear();
    ASSERT_TRUE(store_.Modify("boss", "new-boss", "new-boss", "RT001"));
    // Changing one's own password also updates the password held in the module.
    EXPECT_EQ(module_.CurOperPwd, "new-boss");
    EXPECT_TRUE(LogsIn("boss", "new-boss"));
    ASSERT_TRUE(store_.Modify("cash", "", "", "RT001"));
    EXPECT_EQ(Right("cash"), "RT001");
    EXPECT_TRUE(LogsIn("cash", "cash-pw"));  // an empty password edit keeps the password
    // Now a super user, so beyond reach.
    EXPECT_FALSE(store_.Modify("cash", "", "", "RT002"));
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"info:不能修改超级用户!"}));

    // The built-in super user may change and delete other super users; a cashier manages nobody.
    LogInAs("ipdb", "ipdb-pw", "RT001");
    EXPECT_TRUE(store_.Modify("cash", "", "", "RT002"));
    EXPECT_TRUE(store_.Delete("chief"));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='chief'"), "0");
    LogInAs("till", "t", "RT002");
    messages.shown.clear();
    // A cashier is refused before any other check, so even a valid Add shows only the rights
    // message.
    EXPECT_FALSE(store_.Add("x", "", "", "RT002"));
    EXPECT_FALSE(store_.Delete("boss"));
    EXPECT_EQ(messages.shown, (std::vector<std::string>(2, "info:没有管理操作员的权限!")));
}

TEST_F(OperatorStoreTest, DeleteAsksFirst) {
    LogInAs("ipdb", "ipdb-pw", "RT001");
    // This recorder declines the confirmation, so Delete asks and then stops. An empty id is
    // refused before any question is asked.
    MessageRecorder no;
    EXPECT_FALSE(store_.Delete("cash"));
    EXPECT_FALSE(store_.Delete(""));
    EXPECT_EQ(no.shown, (std::vector<std::string>{"confirm:是否确认删除?", "info:请先选择要删除的操作员!"}));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_user where user_id='cash'"), "1");
}

TEST_F(OperatorStoreTest, ChangesTheOwnPassword) {
    LogInAs("cash", "cash-pw", "RT002");
    MessageRecorder messages;
    // Both the old password and the confirmation are compared exactly, blanks included, so "
    // cash-pw " counts as wrong and " fresh " differs from "fresh".
    EXPECT_FALSE(store_.ChangeOwnPassword("wrong", "n", "n"));
    EXPECT_FALSE(store_.ChangeOwnPassword("cash-pw", "n1", "n2"));
    EXPECT_FALSE(store_.ChangeOwnPassword(" cash-pw ", "fresh", "fresh"));
    EXPECT_FALSE(store_.ChangeOwnPassword("cash-pw", " fresh ", "fresh"));
    ASSERT_TRUE(store_.ChangeOwnPassword("cash-pw", " fresh ", " fresh "));
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"info:输入原密码错误!", "info:新密码输入不一致!",
                                                        "info:输入原密码错误!", "info:新密码输入不一致!",
                                                        "info:修改密码成功!"}));
    EXPECT_EQ(module_.CurOperPwd, " fresh ");
    EXPECT_TRUE(LogsIn("cash", " fresh "));
    EXPECT_FALSE(LogsIn("cash", "fresh"));
    EXPECT_FALSE(LogsIn("cash", "cash-pw"));
}

TEST_F(OperatorStoreTest, ARejectedPasswordChangeChangesNothing) {
    LogInAs("cash", "cash-pw", "RT002");
    const std::string before = Stored("cash");
    // The trigger makes every update fail, so the store must report the error and keep the
    // module's password unchanged.
    ASSERT_TRUE(
        db_.Exec("create trigger keep_users before update on tbl_sys_user for each row "
                 "signal sqlstate '45000' set message_text='read only'"));
    MessageRecorder messages;
    EXPECT_FALSE(store_.ChangeOwnPassword("cash-pw", "fresh", "fresh"));
    EXPECT_EQ(messages.shown, std::vector<std::string>{"error:数据库有错,修改密码失败!"});
    EXPECT_EQ(module_.CurOperPwd, "cash-pw");
    EXPECT_EQ(Stored("cash"), before);

    // An operator deleted meanwhile: nothing was changed, so nothing is reported as changed.
    ASSERT_TRUE(db_.Exec("drop trigger keep_users"));
    // With the row gone, the update matches no row and is still reported as a failure rather than
    // a success.
    ASSERT_TRUE(db_.Exec("delete from tbl_sys_user where user_id='cash'"));
    messages.shown.clear();
    EXPECT_FALSE(store_.ChangeOwnPassword("cash-pw", "fresh", "fresh"));
    EXPECT_EQ(messages.shown, std::vector<std::string>{"error:数据库有错,修改密码失败!"});
    EXPECT_EQ(module_.CurOperPwd, "cash-pw");
}

}  // namespace
