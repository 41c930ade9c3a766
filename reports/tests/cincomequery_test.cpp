/*
 * Tests the income query over one operator's payment records in a period, optionally for one
 * phone: which records fall in the period, their order, the sum, and the refused and failing
 * cases. SetUp puts records on each side of both edges, so the tests check that a period includes
 * its start and excludes its end.
 */
#include "reports/cincomequery.h"
#include "reports/tests/reportsdbtest.h"

using Strings = std::vector<std::string>;

namespace {

class IncomeQuery : public ReportsDbTest {
protected:
    void SetUp() override {
        ReportsDbTest::SetUp();
        // Two operators; records at the start of the period (in it), at its end (not in it),
        // a second inside each edge and outside the start, a deposit (nothing due) and another
        // operator's settlement in the middle.
        ASSERT_TRUE(
            db_.Exec("insert tbl_pay_record(user_csn,user_id,phone_id,actual_fee,oper_date,oper_mode) values"
                     "('a1','zhang',3,1250,'2024-05-01 08:00:00','CZ006'),"
                     "('a2','zhang',4,230,'2024-05-01 11:59:59','CZ006'),"
                     "('a3','zhang',3,999,'2024-05-01 07:59:59','CZ006'),"
                     "('a4','zhang',3,999,'2024-05-01 12:00:00','CZ006'),"
                     "('a5','zhang',3,0,'2024-05-01 09:00:00','CZ001'),"
                     "('b1','li',3,777,'2024-05-01 10:00:00','CZ006')"));
    }

    Strings Serials(const std::string& oper, bool byPhone, const std::string& phone,
                    std::string* sum = nullptr, const std::string& start = "2024-05-01 08:00:00",
                    const std::string& end = "2024-05-01 12:00:00") {
        std::vector<CIncomeQuery::Row> rows;
        // Starting the sum at -1 fen shows whether Query writes it; with no matching row it
        // becomes 0.00.
        Money total = Money::Fen(-1);
        EXPECT_EQ(query_.Query(oper, start, end, byPhone, phone, rows, total), CIncomeQuery::Result::kDone);
        if (sum) *sum = total.Text2();
        Strings serials;
        for (const auto& row : rows)
            serials.push_back(row.userCsn + "/" + row.phoneId + "/" + row.amount.Text2());
        return serials;
    }

    CIncomeQuery query_{oper_};
};

TEST_F(IncomeQuery, ListsTheOperatorsRecordsOfThePeriodAndTheirSum) {
    std::string sum;
    // Zhang's rows come in time order: a1 at 08:00, a5 at 09:00, a2 at 11:59:59. The deposit a5 is
    // listed at 0.00, and a3 and a4 lie outside. The sum is 12.50 + 0 + 2.30 = 14.80.
    EXPECT_EQ(Serials("zhang", false, "", &sum), (Strings{"a1/3/12.50", "a5/3/0.00", "a2/4/2.30"}));
    EXPECT_EQ(sum, "14.80");
    EXPECT_EQ(Serials("li", false, "", &sum), Strings{"b1/3/7.77"});
    EXPECT_EQ(sum, "7.77");
    EXPECT_EQ(Serials("zhang", true, "4", &sum), Strings{"a2/4/2.30"});
    // Quoted text in the phone or operator matches no record instead of widening the condition.
    EXPECT_EQ(Serials("zhang", true, "3' or '1'='1", &sum), Strings{});
    EXPECT_EQ(sum, "0.00");
    EXPECT_EQ(Serials("zhang' or '1'='1", false, ""), Strings{});
    EXPECT_TRUE(messages_.shown.empty());
}

// Periods side by side share their edge; a record right on it counts once, in the later one.
TEST_F(IncomeQuery, ARecordAtTheEdgeOfTwoPeriodsCountsInTheLaterOnly) {
    const struct {
        const char* start;
        const char* end;
        Strings serials;
    } cases[] = {
        {"2024-05-01 00:00:00", "2024-05-01 08:00:00", {"a3/3/9.99"}},
        {"2024-05-01 08:00:00", "2024-05-01 12:00:00", {"a1/3/12.50", "a5/3/0.00", "a2/4/2.30"}},
        {"2024-05-01 12:00:00", "2024-05-02 00:00:00", {"a4/3/9.99"}},
    };
    // The three periods cover the day edge to edge; a3, the three middle records and a4 each turn
    // up in exactly one of them.
    for (const auto& c : cases)
        EXPECT_EQ(Serials("zhang", false, "", nullptr, c.start, c.end), c.serials)
            << c.start << " to " << c.end;
}

TEST_F(IncomeQuery, RefusesAReversedPeriodAndShowsAFailingQuery) {
    std::vector<CIncomeQuery::Row> rows;
    Money sum;
    EXPECT_EQ(query_.Query("zhang", "2024-05-02 00:00:00", "2024-05-01 00:00:00", false, "", rows, sum),
              CIncomeQuery::Result::kRefused);
    // A period of no length is not reversed: it runs and finds nothing.
    EXPECT_EQ(query_.Query("zhang", "2024-05-01 00:00:00", "2024-05-01 00:00:00", false, "", rows, sum),
              CIncomeQuery::Result::kDone);
    // Dropping the table makes the next query fail; the refusal's message and the failure's
    // message are checked together.
    ASSERT_TRUE(db_.Exec("drop table tbl_pay_record"));
    EXPECT_EQ(query_.Query("zhang", "2024-05-01 00:00:00", "2024-05-02 00:00:00", false, "", rows, sum),
              CIncomeQuery::Result::kFailed);
    EXPECT_EQ(messages_.shown, (Strings{"info:开始时间不能大于结束时间!", "error:查询收入失败!"}));
}

}  // namespace
