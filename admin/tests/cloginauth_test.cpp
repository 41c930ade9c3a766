/*
 * Tests CLoginAuth and CSysLock against the fixture's database. AttemptTable runs sequences of
 * tries, each case with a fresh CLoginAuth, and checks every outcome, the one message shown and
 * whether the data module holds an operator. Further tests cover the stored id's letter case, the
 * login time, rewriting scrambled passwords, passwords stored trimmed, unreadable stored values,
 * remembered settings and unlocking.
 */
#include "admin/cloginauth.h"

#include "admin/csyslock.h"
#include "admin/tests/admintestsupport.h"
#include "common/scrambler.h"
#include "common/settings.h"

#include <ctime>
#include <vector>

using Outcome = CLoginAuth::Outcome;

namespace {

class LoginTest : public AdminDbTest {};

// One try with its expected outcome and message; a null message means nothing is shown.
struct Try {
    const char* id;
    const char* password;
    Outcome outcome;
    const char* message;
};

struct AttemptCase {
    const char* name;
    CLoginAuth::Mode mode;
    // When set, tbl_sys_user is renamed for the case, so the select fails.
    bool databaseDown;
    std::vector<Try> tries;
};

// A recorded message is its kind, a colon, then the text.
const char* const kUnknown = "info:操作员不存在,请重新输入!";
const char* const kWrong = "info:密码错误,请重新输入密码!";
const char* const kDown = "error:从数据库取密码失败!";

TEST_F(LoginTest, AttemptTable) {
    // In the second case the blank id is not counted, so the fifth try is the fourth counted one
    // and gives up. In the third case only three refusals are counted, so the fourth try still
    // succeeds. Database errors never reach Fail, so four of them do not give up. The injected ids
    // are bound values, so no row matches them.
    const std::vector<AttemptCase> cases = {
        {"unknown id",
         CLoginAuth::Mode::Login,
         false,
         {{"nobody", "x", Outcome::UnknownId, kUnknown},
          {"nobody", "x", Outcome::UnknownId, kUnknown},
          {"nobody", "x", Outcome::UnknownId, kUnknown},
          {"nobody", "x", Outcome::GiveUp, "info:输入次数已到,退出登录!"}}},
        {"wrong password, blanks never counted",
         CLoginAuth::Mode::Login,
         false,
         {{"ipdb", "ipdb-PW", Outcome::WrongPassword, kWrong},
          {"  ", "ipdb-pw", Outcome::EmptyId, "info:操作员不能为空!"},
          {"ipdb", " ipdb-PW ", Outcome::WrongPassword, kWrong},
          {"ipdb", "", Outcome::WrongPassword, kWrong},
          {"ipdb", "x", Outcome::GiveUp, "info:输入次数已到,退出登录!"}}},
        {"third wrong try, then the right one",
         CLoginAuth::Mode::Login,
         false,
         {{"ipdb", "a", Outcome::WrongPassword, kWrong},
          {"ipdb", "b", Outcome::WrongPassword, kWrong},
          {"nobody", "b", Outcome::UnknownId, kUnknown},
          {" ipdb ", "ipdb-pw", Outcome::Success, nullptr}}},
        {"database down counts but never gives up by itself",
         CLoginAuth::Mode::Login,
         true,
         {{"ipdb", "ipdb-pw", Outcome::Failed, kDown},
          {"ipdb", "ipdb-pw", Outcome::Failed, kDown},
          {"ipdb", "ipdb-pw", Outcome::Failed, kDown},
          {"ipdb", "ipdb-pw", Outcome::Failed, kDown}}},
        {"handover gives up with its own text",
         CLoginAuth::Mode::Handover,
         false,
         {{"ipdb", "a", Outcome::WrongPassword, kWrong},
          {"nobody", "a", Outcome::UnknownId, kUnknown},
          {"ipdb", "a", Outcome::WrongPassword, kWrong},
          {"nobody", "a", Outcome::GiveUp, "info:不能交班!"}}},
        {"injected ids are unknown operators",
         CLoginAuth::Mode::Login,
         false,
         {{"x' union select passwd,passwd,'RT001' from tbl_sys_user -- ", "x", Outcome::UnknownId, kUnknown},
          {"' or '1'='1", "ipdb-pw", Outcome::UnknownId, kUnknown},
          {"ipdb' -- ", "ipdb-pw", Outcome::UnknownId, kUnknown}}},
    };
    for (const AttemptCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.databaseDown) {
            ASSERT_TRUE(db_.Exec("rename table tbl_sys_user to tbl_sys_user_away"));
        }
        // Each case starts with an empty CurOperID, so the check after every try reflects that
        // case only.
        module_.ClearOperator();
        CLoginAuth auth(oper_, module_, c.mode);
        for (std::size_t n = 0; n < c.tries.size(); ++n) {
            SCOPED_TRACE("try " + std::to_string(n + 1));
            const Try& t = c.tries[n];
            MessageRecorder messages;
            EXPECT_EQ(auth.Attempt(t.id, t.password), t.outcome);
            if (t.message) {
                EXPECT_EQ(messages.shown, std::vector<std::string>{t.message});
            } else {
                EXPECT_TRUE(messages.shown.empty());
            }
            // The only successful login in the table is as ipdb, so every other outcome must leave
            // the id empty.
            EXPECT_EQ(module_.CurOperID, t.outcome == Outcome::Success ? "ipdb" : "");
        }
        if (c.databaseDown) {
            ASSERT_TRUE(db_.Exec("rename table tbl_sys_user_away to tbl_sys_user"));
        }
    }
}

TEST_F(LoginTest, TheStoredIdBecomesTheOperator) {
    AddOperator("Cash1", "c-pw", "RT002");
    MessageRecorder messages;
    CLoginAuth auth(oper_, module_, CLoginAuth::Mode::Login);
    module_.CurOperSince = "2000-01-01 00:00:00";
    ASSERT_EQ(auth.Attempt("CASH1", "wrong"), Outcome::WrongPassword);
    EXPECT_EQ(module_.CurOperSince, "2000-01-01 00:00:00") << "a failed try begins no shift";
    // Taken before the successful try, so the login time, formatted the same way, cannot compare
    // lower as text.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(auth.Attempt("CASH1", "c-pw"), Outcome::Success);
    EXPECT_EQ(module_.CurOperID, "Cash1");
    EXPECT_EQ(module_.CurOperPwd, "c-pw");
    EXPECT_EQ(module_.CurOperRight, "RT002");
    // The shift begins now, written as the operation log writes its times.
    char earliest[32];
    std::tm local{};
    localtime_r(&before, &local);
    std::strftime(earliest, sizeof earliest, "%Y-%m-%d %H:%M:%S", &local);
    // 19 is the length of a "%Y-%m-%d %H:%M:%S" text.
    EXPECT_EQ(module_.CurOperSince.size(), 19u);
    EXPECT_GE(module_.CurOperSince, std::string(earliest));
    module_.ClearOperator();
    EXPECT_EQ(module_.CurOperSince, "");
}

TEST_F(LoginTest, ALegacyPasswordIsAcceptedAndRewrittenAsAHash) {
    ASSERT_TRUE(db_.Exec("insert tbl_sys_user values('old','" + ScramblePassword("Old pw") + "','RT002')"));
    MessageRecorder messages;
    {
        CLoginAuth auth(oper_, module_, CLoginAuth::Mode::Login);
        ASSERT_EQ(auth.Attempt("old", "Old pw"), Outcome::Success);
    }
    // rfind at position 0 checks that the stored value begins with the argon2id prefix.
    EXPECT_EQ(Stored("old").rfind("$argon2id$", 0), 0u) << Stored("old");
    CLoginAuth again(oper_, module_, CLoginAuth::Mode::Login);
    // The letter case differs, so this is the only message shown in the test.
    EXPECT_EQ(again.Attempt("old", "old pw"), Outcome::WrongPassword);
    EXPECT_EQ(again.Attempt("old", "Old pw"), Outcome::Success);
    EXPECT_EQ(messages.shown, std::vector<std::string>{kWrong});
}

// Earlier versions stored the hash (or the scrambled text) of the password trimmed of blanks,
// while the login compares the text as typed: such an operator still gets in with the blanks.
// A hash stays as it is; a scrambled value becomes the hash of the password it held.
TEST_F(LoginTest, APasswordStoredTrimmedStillLogsInWithItsBlanks) {
    struct Case {
        const char* name;
        std::string stored;
        bool rewritten;
    };
    const Case cases[] = {
        {"hash of the trimmed text", HashOperatorPassword("old pw"), false},
        {"scrambled trimmed text", ScramblePassword("old pw"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db_.Exec("delete from tbl_sys_user where user_id='old'"));
        ASSERT_TRUE(db_.Exec("insert tbl_sys_user values('old','" + c.stored + "','RT002')"));
        MessageRecorder messages;
        CLoginAuth auth(oper_, module_, CLoginAuth::Mode::Login);
        EXPECT_EQ(auth.Attempt("old", "old  pw"), Outcome::WrongPassword) << "only the ends were trimmed";
        ASSERT_EQ(auth.Attempt("old", " old pw\t"), Outcome::Success);
        EXPECT_EQ(module_.CurOperPwd, " old pw\t") << "the lock asks for what was typed";
        EXPECT_EQ(Stored("old") != c.stored, c.rewritten);
        EXPECT_TRUE(IsOperatorPasswordHash(Stored("old")));
        CLoginAuth again(oper_, module_, CLoginAuth::Mode::Login);
        // The value now stored, rewritten or not, accepts both the trimmed text and one with a
        // trailing blank.
        EXPECT_EQ(again.Attempt("old", "old pw"), Outcome::Success);
        EXPECT_EQ(again.Attempt("old", "old pw "), Outcome::Success);
        EXPECT_EQ(messages.shown, std::vector<std::string>{kWrong});
    }
}

TEST_F(LoginTest, AFailedRewriteStillLogsIn) {
    ASSERT_TRUE(db_.Exec("insert tbl_sys_user values('old','" + ScramblePassword("pw") + "','RT002')"));
    // The trigger refuses every update, so the rewrite fails while the select still works.
    ASSERT_TRUE(
        db_.Exec("create trigger keep_users before update on tbl_sys_user for each row "
                 "signal sqlstate '45000' set message_text='read only'"));
    MessageRecorder messages;
    CLoginAuth auth(oper_, module_, CLoginAuth::Mode::Login);
    EXPECT_EQ(auth.Attempt("old", "pw"), Outcome::Success);
    EXPECT_EQ(module_.CurOperID, "old");
    // The scrambled value stays, showing the login did not depend on the rewrite.
    EXPECT_FALSE(IsOperatorPasswordHash(Stored("old")));
}

TEST_F(LoginTest, AnUnreadableStoredPasswordIsReported) {
    ASSERT_TRUE(db_.Exec("insert tbl_sys_user values('bad','#not scrambled#','RT002')"));
    MessageRecorder messages;
    CLoginAuth auth(oper_, module_, CLoginAuth::Mode::Login);
    // The stored text is neither a hash nor unscramblable, so the try fails before any comparison,
    // yet it is counted.
    EXPECT_EQ(auth.Attempt("bad", "#not scrambled#"), Outcome::Failed);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"error:密码解密错误!"});
    EXPECT_EQ(auth.Attempts(), 1);
}

TEST_F(LoginTest, RemembersThePasswordOnlyWhenAsked) {
    MessageRecorder messages;
    CLoginAuth::Remembered first = CLoginAuth::LoadRemembered();
    // The fresh registry has no keys, so these are the defaults.
    EXPECT_EQ(first.id, "ipdb");
    EXPECT_EQ(first.password, "");
    EXPECT_FALSE(first.savePassword);

    CLoginAuth::SaveRemembered(" cash ", " s3cret ", true);
    EXPECT_EQ(settings::LoginPwd().find("s3cret"), std::string::npos) << "kept scrambled";
    CLoginAuth::Remembered saved = CLoginAuth::LoadRemembered();
    EXPECT_EQ(saved.id, "cash");
    EXPECT_EQ(saved.password, " s3cret ") << "the password as typed, the next login needs it so";
    EXPECT_TRUE(saved.savePassword);

    // savePassword false clears the remembered password even though one is passed.
    CLoginAuth::SaveRemembered("cash", "s3cret", false);
    CLoginAuth::Remembered cleared = CLoginAuth::LoadRemembered();
    EXPECT_EQ(cleared.password, "");
    EXPECT_FALSE(cleared.savePassword);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(LoginTest, OnlyTheCurrentOperatorsPasswordUnlocks) {
    AddOperator("cash", "c-pw", "RT002");
    MessageRecorder messages;
    CLoginAuth login(oper_, module_, CLoginAuth::Mode::Login);
    ASSERT_EQ(login.Attempt("ipdb", "ipdb-pw"), Outcome::Success);
    {
        CSysLock lock(module_);
        EXPECT_EQ(lock.TryUnlock(" ", "ipdb-pw"), CSysLock::Outcome::EmptyId);
        EXPECT_EQ(lock.TryUnlock("ipdb", "c-pw"), CSysLock::Outcome::WrongPassword);
        EXPECT_FALSE(lock.Unlocked());
        // Whatever id is typed: the password is what counts.
        EXPECT_EQ(lock.TryUnlock("anyone", "ipdb-pw"), CSysLock::Outcome::Unlocked);
        EXPECT_TRUE(lock.Unlocked());
    }
    // The handover replaces the operator, so from here the lock takes cash's password only.
    CLoginAuth handover(oper_, module_, CLoginAuth::Mode::Handover);
    ASSERT_EQ(handover.Attempt("cash", "c-pw"), Outcome::Success);
    // The lock needs no database.
    ASSERT_TRUE(db_.Exec("drop table tbl_sys_user"));
    CSysLock lock(module_);
    EXPECT_EQ(lock.TryUnlock("cash", "ipdb-pw"), CSysLock::Outcome::WrongPassword);
    EXPECT_EQ(lock.TryUnlock("cash", "c-pw"), CSysLock::Outcome::Unlocked);
    // The blank id and the two wrong passwords each show one message; unlocking shows none.
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{"info:操作员不能为空!", "info:密码错误,请重新输入密码.",
                                        "info:密码错误,请重新输入密码."}));
}

}  // namespace
