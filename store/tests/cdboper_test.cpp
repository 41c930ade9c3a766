/*
 * Checks CDBOper against a live test database: results read by column name and row, bound
 * parameters, inserts and changed-row counts, the parameter-code lists, the transaction guard, and
 * start-up when no server answers. Each test builds a CDBOper from the test database's settings
 * and a service-start callback. NoServiceStart fails the test if that callback is ever used,
 * because the server is already up. MessageCollector puts itself in place as the message sink for
 * its lifetime, so the boxes shown can be compared as text.
 */
#include "store/cdboper.h"
#include "common/messages.h"
#include "store/cdbtransaction.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Collects the message boxes the code under test shows.
class MessageCollector : public IMessageSink {
public:
    // Keeps the sink it replaced and puts it back in the destructor, so each test leaves the sink
    // as it found it.
    MessageCollector() { previous_ = SetMessageSink(this); }
    ~MessageCollector() override { SetMessageSink(previous_); }
    // The prefixes record which kind of box was shown, so a single vector keeps both the kind and
    // the order of every message.
    void Info(const std::string& text) override { shown.push_back("info:" + text); }
    void Error(const std::string& text) override { shown.push_back("error:" + text); }
    // Declines every question, so code that asks never goes ahead on a yes.
    bool Confirm(const std::string&) override { return false; }
    int YesNoCancel(const std::string&) override { return kAnswerCancel; }
    std::vector<std::string> shown;

private:
    IMessageSink* previous_;
};

// Start callback for tests whose server is running. Any call means CDBOper judged the server down,
// and the test records that as a failure.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

TEST(CDBOper, FieldValueByNameAndRow) {
    TestDatabase db;
    ASSERT_TRUE(
        db.Exec("insert into tbl_pay_record (user_csn,user_id,phone_id,imprest_fee,oper_mode) values "
                "('s1','op',5,1000,'CZ002'),('s2','op',6,250.5,'CZ003')"));
    CDBOper oper(db.Param(), NoServiceStart);
    ASSERT_TRUE(oper.Connected());
    // Before any Query there is no result, and FieldValue answers with an empty string instead of
    // failing.
    EXPECT_EQ(oper.FieldValue("user_csn", 1), "") << "no result kept yet";
    ASSERT_EQ(oper.Query("select user_csn,imprest_fee,null as nothing from tbl_pay_record order by user_csn"),
              1);
    EXPECT_EQ(oper.NumRows(), 2);
    struct Case {
        const char* column;
        int row;
        const char* value;
    };
    // Rows count from 1, and column names match in any case. Row 0, a row past the end, an unknown
    // column and an SQL NULL all give "", so an empty value cannot be told from a missing one.
    // Numbers come back as the server's text, for example "250.5" and "1000".
    const Case cases[] = {
        {"user_csn", 1, "s1"},     {"user_csn", 2, "s2"}, {"imPrest_fee", 2, "250.5"},
        {"USER_CSN", 1, "s1"},     {"user_csn", 3, ""},   {"user_csn", 0, ""},
        {"no_such_column", 1, ""}, {"nothing", 1, ""},    {"imprest_fee", 1, "1000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oper.FieldValue(c.column, c.row), c.value) << c.column << " row " << c.row;

    // A failed query leaves no result behind.
    EXPECT_EQ(oper.Query("select * from nowhere"), 0);
    // The error text carries the server's message, which names the missing table.
    EXPECT_NE(oper.ErrorText().find("nowhere"), std::string::npos);
    EXPECT_EQ(oper.NumRows(), 0);
    EXPECT_EQ(oper.FieldValue("user_csn", 1), "");
}

TEST(CDBOper, BoundValuesAreComparedNeverRun) {
    TestDatabase db;
    // In this SQL literal '' stores one quote and the four C++ backslashes store one backslash, so
    // the row's id is O'Brien\x.
    ASSERT_TRUE(
        db.Exec("insert into tbl_sys_user values('O''Brien\\\\x','h1','RT002'),('ipdb','h2','RT001'),"
                "('nul','','RT002')"));
    CDBOper oper(db.Param(), NoServiceStart);
    std::vector<std::vector<std::string>> rows;
    const std::string sql = "select user_id,passwd,null from tbl_sys_user where user_id=?";
    // The value goes to the server bound, not pasted into the text, so O'Brien\x matches byte for
    // byte without escaping, and the NULL column reads "".
    ASSERT_EQ(oper.QueryBound(sql, {"O'Brien\\x"}, rows), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"O'Brien\\x", "h1", ""}));
    // Each of these would change the statement if pasted into the SQL text. Bound, each is only an
    // id that matches no row.
    for (const char* id :
         {"' or '1'='1", "x' union select user_id,passwd,1 from tbl_sys_user -- ", "ipdb' -- "}) {
        // A leftover row is put in first: QueryBound replaces the vector's contents, so a result
        // with no rows leaves it empty.
        rows.push_back({"stale"});
        EXPECT_EQ(oper.QueryBound(sql, {id}, rows), 1) << id;
        EXPECT_TRUE(rows.empty()) << id;
    }
    ASSERT_EQ(oper.QueryBound("select user_id from tbl_sys_user where user_autho=? order by user_id",
                              {"RT002"}, rows),
              1);
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"nul"}, {"O'Brien\\x"}}));
    // A placeholder with no value and SQL the server cannot prepare both return 0 and leave the
    // rows empty.
    EXPECT_EQ(oper.QueryBound(sql, {}, rows), 0) << "a placeholder without its value";
    EXPECT_EQ(oper.QueryBound("select nothing from nowhere where a=?", {"x"}, rows), 0);
    EXPECT_TRUE(rows.empty());
}

TEST(CDBOper, BoundReadsGiveEveryColumnTypeAsText) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec("insert into tbl_pay_record (user_csn,user_id,phone_id,imprest_fee,actual_fee,oper_mode) "
                        "values ('c1','op',7,5000,1337.5,'CZ006')"));
    CDBOper oper(db.Param(), NoServiceStart);
    std::vector<std::vector<std::string>> rows;
    // A 300-character parameter, read back as a column, checks that long text comes back whole.
    const std::string longText(300, 'x');
    ASSERT_EQ(oper.QueryBound("select imprest_fee,actual_fee,phone_id,cast(0.25 as float),cast(? as decimal(8,2)),"
                              "?,null from tbl_pay_record where user_csn=?",
                              {"12.5", longText, "c1"}, rows),
              1);
    ASSERT_EQ(rows.size(), 1u);
    // Every type arrives as text: 12.5 cast to decimal(8,2) reads "12.50", the float reads "0.25",
    // and NULL reads "".
    EXPECT_EQ(rows[0], (std::vector<std::string>{"5000", "1337.5", "7", "0.25", "12.50", longText, ""}));
}

TEST(CDBOper, ExecuteAndExecuteInsertResults) {
    TestDatabase db;
    CDBOper oper(db.Param(), NoServiceStart);
    // A quote, a backslash and non-ASCII text in one value, which Escape must turn into a literal
    // that stores exactly these bytes.
    const std::string name = "O'Brien \\ 北京";
    const std::string insert =
        "insert tbl_eia_info(eia_name,comm_no,port_num) values('" + oper.Escape(name) + "',0,16)";
    // The first insert returns 1. The same insert again returns 2 and adds no row, as the single
    // row read back shows. An insert the server refuses returns 0.
    EXPECT_EQ(oper.ExecuteInsert(insert), 1);
    EXPECT_EQ(oper.ExecuteInsert(insert), 2);
    EXPECT_EQ(oper.ExecuteInsert("insert tbl_eia_info(nope) values(1)"), 0);
    EXPECT_EQ(db.Query("select eia_name from tbl_eia_info"), (Rows{{name}}));
    // Execute returns 1 when the statement ran, whether or not any row changed; AffectedRows tells
    // how many did.
    EXPECT_EQ(oper.Execute("update tbl_eia_info set port_num=32 where eia_name='" + oper.Escape(name) + "'"),
              1);
    EXPECT_EQ(db.Scalar("select port_num from tbl_eia_info"), "32");
    EXPECT_EQ(oper.AffectedRows(), 1u);
    // The rows a change touched, so a key that matched none or several can be told from one.
    ASSERT_EQ(oper.ExecuteInsert("insert tbl_eia_info(eia_name,port_num) values('b2',8),('b3',8)"), 1);
    EXPECT_EQ(oper.AffectedRows(), 2u);
    ASSERT_EQ(oper.Execute("update tbl_eia_info set comm_no=4 where port_num=8"), 1);
    EXPECT_EQ(oper.AffectedRows(), 2u);
    // A key that matches nothing still returns 1, and only AffectedRows 0 shows the miss.
    ASSERT_EQ(oper.Execute("update tbl_eia_info set comm_no=4 where eia_name='none'"), 1);
    EXPECT_EQ(oper.AffectedRows(), 0u);
    // This change leaves a count of 1, so the failed statement next must reset the count rather
    // than keep it.
    ASSERT_EQ(oper.Execute("update tbl_eia_info set comm_no=5 where eia_name='b2'"), 1);
    EXPECT_EQ(oper.Execute("update nowhere set x=1"), 0);
    EXPECT_EQ(oper.AffectedRows(), 0u) << "a failed statement changed nothing";
}

TEST(CDBOper, ParameterCodeCache) {
    TestDatabase db;
    CDBOper oper(db.Param(), NoServiceStart);
    ParamCodeList types;
    // The argument is SQL text that follows the pattern match, quotes included, which is why a
    // caller can append a condition below. The return value equals the size of the loaded list.
    EXPECT_EQ(oper.LoadParamCodes("'TH%'", types), 10);
    ASSERT_EQ(types.size(), 10u);
    // These lookups are static and search only the list they are given; a name or code that is not
    // in it gives "".
    EXPECT_EQ(CDBOper::ParamCodeByName("国内长途", types), "TH002");
    EXPECT_EQ(CDBOper::ParamNameByCode("TH002", types), "国内长途");
    EXPECT_EQ(CDBOper::ParamCodeByName("没有这个", types), "");
    EXPECT_EQ(CDBOper::ParamNameByCode("TH999", types), "");

    ParamCodeList boxes;
    EXPECT_EQ(oper.LoadParamCodes("'ET%'", boxes), 3);
    // Returns the entry's value field, not its code.
    EXPECT_EQ(CDBOper::ParamValueByName("16口EIA", boxes), "16");

    // The disposition dialog narrows the pattern with a condition of its own.
    ParamCodeList ways;
    // BT002 as the first entry shows that the appended condition narrowed the BT codes.
    EXPECT_EQ(oper.LoadParamCodes(" 'BT%' and param_code in ('BT002','BT003')", ways), 2);
    EXPECT_EQ(ways[0].code, "BT002");

    // Loading again replaces the list.
    EXPECT_EQ(oper.LoadParamCodes("'RT%'", types), 2);
    EXPECT_EQ(types.size(), 2u);
}

TEST(CDBOper, TransactionGuardRollsBackUnlessCommitted) {
    TestDatabase db;
    CDBOper oper(db.Param(), NoServiceStart);
    {
        // The guard begins a transaction when constructed. Leaving the scope without Commit rolls
        // back both inserts, so the count stays 0.
        CDbTransaction transaction(oper);
        ASSERT_TRUE(transaction.Started());
        EXPECT_EQ(oper.Execute("insert into tbl_phone values(1,'box',0,'1')"), 1);
        EXPECT_EQ(oper.Execute("insert into tbl_phone values(2,'box',1,'2')"), 1);
    }
    EXPECT_EQ(db.Scalar("select count(*) from tbl_phone"), "0");
    {
        CDbTransaction transaction(oper);
        EXPECT_EQ(oper.Execute("insert into tbl_phone values(1,'box',0,'1')"), 1);
        EXPECT_EQ(oper.Execute("insert into tbl_phone values(2,'box',1,'2')"), 1);
        // After Commit, leaving the scope keeps both rows.
        EXPECT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(db.Scalar("select count(*) from tbl_phone"), "2");
}

// One down-at-start case: what the start callback returns and writes into its message, and the
// boxes expected.
struct DownCase {
    const char* what;
    int startResult;
    const char* startMessage;
    std::vector<std::string> shown;
};

TEST(CDBOper, ADatabaseThatIsDownAtStartIsReportedOnce) {
    testsupport::TempDir dir;
    const DownCase cases[] = {
        {"service cannot be started",
         0,
         "启动/usr/sbin/mariadbd进程失败",
         {"error:启动/usr/sbin/mariadbd进程失败"}},
        {"service started but the server still does not answer",
         1,
         "",
         {"error:数据库连接失败,请检查数据库是否正常启动!\n如果数据库被破坏,请用K4200安装目录下\n工具deskset."
          "exe进行恢复"}},
    };
    for (const DownCase& c : cases) {
        MessageCollector messages;
        int starts = 0;
        // No server listens on this socket, so connecting fails and CDBOper calls the start
        // callback exactly once. When the start returns 0, its own message is the only box shown;
        // when it returns 1 and the server still does not answer, a fixed connection-failure box
        // is shown instead.
        CDBOper oper(SocketDbParam(dir / "no.sock", "", "ipdb"), [&](std::string* message) {
            ++starts;
            *message = c.startMessage;
            return c.startResult;
        });
        EXPECT_FALSE(oper.Connected()) << c.what;
        EXPECT_EQ(starts, 1) << c.what;
        EXPECT_EQ(messages.shown, c.shown) << c.what;
    }
}

}  // namespace
