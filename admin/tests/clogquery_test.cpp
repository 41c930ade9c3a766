/*
 * Tests CLogQuery against the test database: log rows are written straight into tbl_sys_log and
 * read back through Query and LoadOperators. The first test covers the period bounds, time order,
 * type-name lookup, quoting and the operator filter. It then checks that a reversed period is
 * refused without touching the caller's rows. The second test drops the log table to check how a
 * failed query is reported.
 */
#include "admin/clogquery.h"

#include "admin/tests/admintestsupport.h"

#include <vector>

namespace {

class LogQueryTest : public AdminDbTest {};

TEST_F(LogQueryTest, ListsThePeriodInTimeOrderWithTypeNames) {
    // One more operator, so LoadOperators below has a second id to return.
    AddOperator("cash", "c", "RT002");
    ASSERT_TRUE(
        db_.Exec("insert tbl_sys_log values"
                 "('2026-03-02 08:00:00','cash','CZ006','late'),"
                 "('2026-03-01 23:59:59','ipdb','CZ001','O''Brien paid 5'),"
                 "('2026-03-01 00:00:00','cash','XX999','first'),"
                 "('2026-03-03 00:00:00','cash','CZ006','after'),"
                 "('2026-02-28 23:59:59','cash','CZ006','before')"));
    CLogQuery query(oper_);
    MessageRecorder messages;
    std::vector<CLogQuery::Row> rows;
    // The period keeps 03-01 00:00:00 through 03-02 08:00:00 but drops 03-03 00:00:00 and 02-28
    // 23:59:59, so the end day is excluded. The empty operator means no filter.
    ASSERT_TRUE(query.Query("2026-03-01", "2026-03-03", "", rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].memo, "first");
    // XX999 has no entry in tbl_param_code, so the row still comes back, with an empty type name.
    EXPECT_EQ(rows[0].typeName, "");
    EXPECT_EQ(rows[1].userId, "ipdb");
    EXPECT_EQ(rows[1].memo, "O'Brien paid 5");
    EXPECT_EQ(rows[2].dateTime, "2026-03-02 08:00:00");
    EXPECT_FALSE(rows[2].typeName.empty());
    EXPECT_EQ(rows[2].typeName, db_.Scalar("select param_name from tbl_param_code where param_code='CZ006'"));

    // With the end moved to 03-02, the 08:00 row on that day falls outside, leaving only "first".
    ASSERT_TRUE(query.Query("2026-03-01", "2026-03-02", "cash", rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].memo, "first");
    // The operator text is matched as a value, so the quote trick matches no user and returns
    // nothing.
    ASSERT_TRUE(query.Query("2026-03-01", "2026-03-03", "x' or '1'='1", rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(messages.shown.empty());

    // A marker row shows that a refused query leaves the caller's vector as it was.
    rows.push_back({"kept", "", "", ""});
    EXPECT_FALSE(query.Query("2026-03-02", "2026-03-01", "", rows));
    EXPECT_EQ(messages.shown, std::vector<std::string>{"info:开始时间不能大于结束时间!"});
    EXPECT_EQ(rows.size(), 1u);

    std::vector<std::string> ids;
    ASSERT_TRUE(query.LoadOperators(ids));
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(LogQueryTest, ReportsAFailedQuery) {
    ASSERT_TRUE(db_.Exec("drop table tbl_sys_log"));
    CLogQuery query(oper_);
    MessageRecorder messages;
    std::vector<CLogQuery::Row> rows;
    EXPECT_FALSE(query.Query("2026-03-01", "2026-03-02", "", rows));
    EXPECT_EQ(messages.shown, std::vector<std::string>{"error:查询日志失败!"});
}

}  // namespace
