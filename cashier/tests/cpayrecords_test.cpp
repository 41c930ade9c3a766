/*
 * Tests CPayRecords on a test database: how MakeSerial numbers an operator's daily pay-record
 * serials, and how balance reads, open-row updates and inserts behave. The serial test seeds
 * tbl_pay_record in a fresh database for each case. The fixture seeds phones 7 and 8 with rows
 * that exercise two open rows, a closed row and a fraction of a fen. Messages are taken with
 * TakeMessages and compared as Texts strings.
 */
#include "cashier/cpayrecords.h"

#include "cashier/tests/cashiertestsupport.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"

#include <gtest/gtest.h>

using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Fails the test if the connection ever tries to start the database service.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// Each case: the serials on record (user_id, user_csn), the operator, the serial he gets on
// 2024-05-06.
TEST(CPayRecords, SerialsCountTheOperatorsOwnSerialsOfThatDayOnly) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> rows;
        std::string operId;
        std::string serial;  // empty: refused
    };
    // A serial is the operator id, the day's YYYYMMDD and five digits, and the number follows the
    // highest of that operator's serials for that day. Rows of other days, even a later day, do
    // not count. Ids that only share a prefix, or that would match the operator's id read as a
    // LIKE pattern ("_", "%", "\"), do not count either. Quotes must survive escaping, and after
    // 99999 no serial is given.
    const Case cases[] = {
        {"no rows", {}, "op", "op2024050600001"},
        {"yesterday's", {{"op", "op2024050500007"}}, "op", "op2024050600001"},
        {"today's", {{"op", "op2024050600003"}, {"op", "op2024050600012"}}, "op", "op2024050600013"},
        {"a future-dated one beside today's",
         {{"op", "op2024050700009"}, {"op", "op2024050600002"}},
         "op",
         "op2024050600003"},
        {"a future-dated one alone", {{"op", "op2099123100042"}}, "op", "op2024050600001"},
        {"another operator's",
         {{"ops", "ops2024050600020"}, {"op1", "op12024050600030"}},
         "op",
         "op2024050600001"},
        {"an id with \"_\"",
         {{"a_b", "a_b2024050600004"}, {"axb", "axb2024050600040"}},
         "a_b",
         "a_b2024050600005"},
        {"an id with \"'\"", {{"O'Brien", "O'Brien2024050600002"}}, "O'Brien", "O'Brien2024050600003"},
        {"an id with \"%\" and \"\\\"", {{"5%\\x", "5%\\x2024050600009"}}, "5%\\x", "5%\\x2024050600010"},
        {"the day's last serial used", {{"op", "op2024050699999"}}, "op", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh database for each case, so rows of one case never count in another.
        TestDatabase db;
        CDBOper oper(db.Param(), NoServiceStart);
        for (const auto& [user, serial] : c.rows) {
            ASSERT_EQ(
                oper.ExecuteInsert("insert tbl_pay_record(user_csn,user_id,phone_id,oper_mode) values('" +
                                   oper.Escape(serial) + "','" + oper.Escape(user) + "',1,'CZ006')"),
                1);
        }
        CPayRecords records(oper);
        // The day comes from the operation time passed in, so the expected serials do not depend
        // on today.
        const std::optional<std::string> serial = records.MakeSerial(c.operId, "2024-05-06 23:59:59");
        if (c.serial.empty()) {
            EXPECT_FALSE(serial.has_value());
            EXPECT_EQ(Texts(records.TakeMessages()),
                      std::vector<std::string>{"error:生成用户付费流水号失败!"});
        } else {
            EXPECT_EQ(serial.value_or("<none>"), c.serial);
            EXPECT_TRUE(records.TakeMessages().empty());
        }
    }
}

// Phone 7 has two open rows (a fault of older data) and a closed one; phone 8 a row whose
// balance holds a fraction of a fen.
class PayRecords : public ::testing::Test {
protected:
    // Phone 7 has s1 and s2 open (CZ002, CZ003) and s3 closed (CZ006). Phone 8 has s4 holding
    // 250.5 fen.
    void SetUp() override {
        ASSERT_TRUE(
            db_.Exec("insert into tbl_pay_record "
                     "(user_csn,user_id,phone_id,total_fee,imprest_fee,refoundment,oper_date,"
                     "oper_mode) values "
                     "('s1','op',7,0,1000,0,'2024-05-01 08:00:00','CZ002'),"
                     "('s2','op',7,0,3000,0,'2024-05-02 08:00:00','CZ003'),"
                     "('s3','op',7,500,0,-20,'2024-05-03 08:00:00','CZ006'),"
                     "('s4','op',8,0,250.5,0,'2024-05-01 08:00:00','CZ005')"));
        ASSERT_TRUE(oper_.Connected());
    }

    Rows Table() {
        return db_.Query(
            "select user_csn,user_id,phone_id,imprest_fee,oper_date,oper_mode from tbl_pay_record "
            "order by user_csn");
    }

    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    CPayRecords records_{oper_};
};

TEST_F(PayRecords, BalanceAndOpenRowAreTheSameRow) {
    // The balance is the later open row's imprest_fee: 3000 from s2, not s1's 1000. Phone 8's
    // 250.5 reads as 251, and a phone without rows reads as zero.
    EXPECT_EQ(records_.ReadBalance(7), Money::Fen(3000));
    EXPECT_EQ(records_.ReadBalance(8), Money::Fen(251));
    EXPECT_EQ(records_.ReadBalance(9), Money());
    Struct_Pay row;
    // Phone 7 gives 2, as many as its open rows, and the row filled is s2, the later one. A phone
    // with none gives 0.
    ASSERT_EQ(records_.ReadOpenRow(7, row), 2);
    EXPECT_EQ(row.user_csn, "s2");
    EXPECT_EQ(row.imprest_fee, Money::Fen(3000));
    EXPECT_EQ(row.oper_mode, "CZ003");
    EXPECT_EQ(records_.ReadOpenRow(9, row), 0);
    EXPECT_TRUE(records_.TakeMessages().empty());
}

TEST_F(PayRecords, AnUpdateChangesExactlyTheRowOfItsSerialOrFails) {
    const Rows before = Table();
    Struct_Pay row;
    ASSERT_EQ(records_.ReadOpenRow(7, row), 2);
    row.imprest_fee = Money::Fen(3500);
    row.oper_date = "2024-05-06 10:00:00";
    row.oper_mode = "CZ003";
    row.user_id = "someone else";  // never written
    ASSERT_TRUE(records_.UpdateOpenRow(row));
    Rows expected = before;
    // Only s2's row changes, and only its imprest_fee, oper_date and oper_mode; user_id stays op.
    expected[1] = {"s2", "op", "7", "3500", "2024-05-06 10:00:00", "CZ003"};
    EXPECT_EQ(Table(), expected);

    // A serial of no open row of the phone changes nothing and says so.
    for (const char* serial : {"s3", "s4", "none"}) {
        row.user_csn = serial;
        row.imprest_fee = Money::Fen(1);
        EXPECT_FALSE(records_.UpdateOpenRow(row)) << serial;
    }
    EXPECT_EQ(Table(), expected);
    // Each failed update shows one error, three in all.
    EXPECT_EQ(Texts(records_.TakeMessages()), std::vector<std::string>(3, "error:修改付费记录失败!"));
}

TEST_F(PayRecords, ASerialUsedBeforeIsRefusedLoudly) {
    Struct_Pay record;
    record.user_csn = "s1";
    record.user_id = "O'Brien";
    record.phone_id = 9;
    record.imprest_fee = Money::Fen(100);
    record.oper_date = "2024-05-06 10:00:00";
    record.oper_mode = "CZ002";
    // s1 already exists, so the insert fails. The message starts with the serial and the operator,
    // then the server's duplicate-entry text, and nothing is stored for phone 9.
    EXPECT_FALSE(records_.Insert(record));
    const std::vector<std::string> shown = Texts(records_.TakeMessages());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("error:s1---O'Brien\r\nDuplicate entry", 0), 0u) << shown[0];
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_pay_record where phone_id=9"), "0");

    record.user_csn = "O'Brien2024050600001";
    record.refoundment = Money::Fen(-230);
    // A new serial is stored, with the quote in the id and the negative refoundment kept as given.
    ASSERT_TRUE(records_.Insert(record));
    EXPECT_EQ(
        db_.Query("select user_csn,user_id,imprest_fee,refoundment from tbl_pay_record where phone_id=9"),
        (Rows{{"O'Brien2024050600001", "O'Brien", "100", "-230"}}));
}

}  // namespace
