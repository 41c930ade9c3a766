// A connection whose server goes away at the worst moment: a statement that may have run is
// never run twice, and a stalled server fails the statement instead of hanging the caller.
#include "store/cdatabase.h"
#include "store/cdbconnection.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/socketrelay.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

using storetest::SampleTicket;
using storetest::SocketRelay;
using storetest::TestDatabase;
using testsupport::TempDir;

namespace {

// Copies the test database's settings but sends the client to the relay's socket, so the relay can
// drop or hold replies. The timeout goes to both read and write; it is 30 unless given, and the
// stalled-server test passes 1 so that it fails quickly.
database_param Through(const SocketRelay& relay, const TestDatabase& db, std::uint32_t timeout = 30) {
    database_param param = db.Param();
    SetDbParamText(param.unix_socket, relay.Socket());
    param.read_timeout = timeout;
    param.write_timeout = timeout;
    return param;
}

TEST(CDbConnection, AChangeWhoseAnswerWasLostIsReportedAndNotRunAgain) {
    TestDatabase db;
    SocketRelay relay(db.Socket());
    CDbConnection conn;
    ASSERT_TRUE(conn.Open(Through(relay, db)));
    // Sets a known starting value directly, so the appended '+' counts the runs of the relayed
    // update: once reads "x+", twice "x++", never "x".
    ASSERT_TRUE(db.Exec("update tbl_param_code set param_name = 'x' where param_code = 'TH001'"));

    // The relay drops the reply to the statement whose text carries this marker. The marker sits
    // inside an SQL comment, so the server runs the statement as written.
    relay.LoseReplyTo("lost-answer");
    EXPECT_FALSE(conn.Run("update tbl_param_code set param_name = concat(param_name, '+')"
                          " where param_code = 'TH001' /* lost-answer */"));
    // A lost reply must show up as a connection error, not an SQL error, so a caller can tell an
    // unknown outcome from a refused statement.
    EXPECT_TRUE(CDbConnection::IsConnectionError(conn.ErrorNumber())) << conn.ErrorText();
    EXPECT_EQ(db.Scalar("select param_name from tbl_param_code where param_code = 'TH001'"), "x+")
        << "the change ran twice, or not at all";
    // The connection was opened again for whatever comes next.
    EXPECT_EQ(conn.Reopens(), 1u);
    // After the reopen counted above, the next change goes through normally.
    EXPECT_TRUE(conn.Run("update tbl_param_code set param_name = 'y' where param_code = 'TH001'"));
}

TEST(CDbConnection, AReadWhoseAnswerWasLostIsAskedAgain) {
    TestDatabase db;
    SocketRelay relay(db.Socket());
    CDbConnection conn;
    ASSERT_TRUE(conn.Open(Through(relay, db)));
    relay.LoseReplyTo("lost-answer");
    MYSQL_RES* result = nullptr;
    // A plain read may be sent again after its reply is lost, so Run still succeeds and fills the
    // result.
    ASSERT_TRUE(conn.Run("select count(*) from tbl_param_code /* lost-answer */", &result)) << conn.ErrorText();
    ASSERT_NE(result, nullptr);
    MYSQL_ROW row = mysql_fetch_row(result);
    // The count is read directly from the database rather than fixed, so the check holds however
    // many codes the schema seeds.
    EXPECT_STREQ(row[0], db.Scalar("select count(*) from tbl_param_code").c_str());
    mysql_free_result(result);
}

TEST(CDbConnection, AConnectionKilledInsideATransactionIsReopenedForTheNextChange) {
    TestDatabase db;
    CDbConnection conn;
    ASSERT_TRUE(conn.Open(db.Param()));
    MYSQL_RES* result = nullptr;
    // The server's id for this connection, so the other connection can kill exactly this session.
    ASSERT_TRUE(conn.Run("select connection_id()", &result));
    const std::string id = mysql_fetch_row(result)[0];
    mysql_free_result(result);

    ASSERT_TRUE(conn.Begin());
    ASSERT_TRUE(conn.Run("insert into tbl_sys_log (date_time,user_id,oper_type,memo) values "
                         "('2026-01-01 00:00:00','op','CZ006','money')"));
    // Killing it from the test's own connection ends the session mid-transaction; the server
    // discards the uncommitted 'money' row.
    ASSERT_TRUE(db.Exec("KILL " + id));
    // The transaction went with the connection: its next statement must not run on its own.
    EXPECT_FALSE(conn.Run("update tbl_param_code set param_name = 'x' where param_code = 'TH001'"));
    EXPECT_TRUE(CDbConnection::IsConnectionError(conn.ErrorNumber())) << conn.ErrorText();
    // Rollback is called here as a caller would after a failed step, and the following Run is
    // still expected to work.
    conn.Rollback();

    // The failure's own log row goes out on a new connection.
    EXPECT_TRUE(conn.Run("insert into tbl_sys_log (date_time,user_id,oper_type,memo) values "
                         "('2026-01-01 00:00:01','op','CZ006','failed')"))
        << conn.ErrorText();
    EXPECT_EQ(conn.Reopens(), 1u);
    // Only the row written after the reopen exists; the row inserted inside the killed transaction
    // is gone.
    EXPECT_EQ(db.Query("select memo from tbl_sys_log"), (storetest::Rows{{"failed"}}));
    EXPECT_NE(db.Scalar("select param_name from tbl_param_code where param_code = 'TH001'"), "x");
}

TEST(CDbConnection, OnlyReadsAndTransactionStartsCountAsRepeatable) {
    const struct {
        const char* sql;
        bool repeatable;
    } cases[] = {
        {"select * from tbl_ticket", true},
        {"  SELECT 1", true},
        {"(select 1) union (select 2)", true},
        {"show tables", true},
        {"START TRANSACTION", true},
        {"ROLLBACK", true},
        {"COMMIT", false},
        {"insert into tbl_pay_record values (1)", false},
        {"update tbl_ticket set pay_flag = '1'", false},
        {"delete from tbl_ticket", false},
        {"select * from tbl_ticket for update", false},
        {"select 1 into outfile '/tmp/x'", false},
        {"selectx", false},
    };
    // Repeatable means it may be sent again after a lost reply: plain reads, SHOW, START
    // TRANSACTION and ROLLBACK. COMMIT, changes, locking reads and reads that write a file are
    // not. "selectx" shows that the first word must match whole, and leading spaces and
    // parentheses are skipped.
    for (const auto& c : cases) EXPECT_EQ(CDbConnection::IsRepeatable(c.sql), c.repeatable) << c.sql;
}

TEST(CDatabase, AStalledServerFailsTheStatementAndTheTicketIsHeld) {
    TestDatabase db;
    SocketRelay relay(db.Socket());
    TempDir dir;
    CDatabase database(dir / "tickets.journal");
    // Connect returns 1 on success. The timeout of 1 keeps the stall below short.
    ASSERT_EQ(database.Connect(Through(relay, db, 1)), 1) << database.ErrorText();

    // From here the relay forwards nothing, so the statement waits until the timeout ends it.
    relay.Stall();
    // The ticket is kept rather than lost: kDbHeld, with one entry in the journal file.
    EXPECT_EQ(database.StoreTicket(SampleTicket(61), "box"), kDbHeld);
    EXPECT_EQ(database.Journal().Entries().size(), 1u);

    relay.Resume();
    // Once the relay resumes, the replay stores the held ticket and reports 0 left.
    EXPECT_EQ(database.ReplayTicketJournal(), 0);
    EXPECT_EQ(db.Scalar("select csn from tbl_ticket"), "61");
}

}  // namespace
