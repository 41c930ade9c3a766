/*
 * Runs CDatabase against a private test database. The tests cover ticket storage, the
 * duplicate-call key, holding tickets in the journal while storage fails, rejection, grouped
 * stores and the generic statement helpers. Most tests build a Fixture, store through f.database
 * and check the result with direct queries through f.db. The last test runs a separate probe
 * program and reads its memory trace.
 */
#include "store/cdatabase.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

using storetest::Rows;
using storetest::SampleTicket;
using storetest::TestDatabase;
using testsupport::TempDir;

namespace {

// A database of the test's own with a connected CDatabase whose journal lives in a temporary
// folder.
struct Fixture {
    TempDir dir;
    TestDatabase db;
    // This member is initialised after dir because it is declared after it, so the journal path
    // can already be built from dir.
    CDatabase database{dir / "tickets.journal"};
    Fixture() { EXPECT_EQ(database.Connect(db.Param()), 1) << database.ErrorText(); }
};

// The split "stime_" "span," joins into stime_span; the column order matches the expected vector
// below.
const char* kTicketColumns =
    "eia_name,eia_no,port_no,csn,caller,called,valid_flag,caller_flag,start_time,end_time,time_span,stime_"
    "span,"
    "counter,total_fee,discounted_fee,pay_flag,user_csn,call_type,rate,reserv1,reserv2";

TEST(CDatabase, StoreTicketWritesTheseColumnsAndValues) {
    Fixture f;
    // The caller and the box name carry quotes, backslashes and Chinese text, so the escaping has
    // to return them byte for byte.
    CallTicket t = SampleTicket(4000000001u);  // above 2^31: stored as the box sent it
    strcpy(t.caller, "O'Neil\\8801");
    strcpy(t.called, "0755'北京");
    t.valid_flag = 6;
    // One third reaches total_fee with six decimals, as 0.333333.
    t.total_fee = 1.0 / 3.0;
    ASSERT_EQ(f.database.StoreTicket(t, "箱'子\\01"), 1) << f.database.ErrorText();

    const Rows rows = f.db.Query(std::string("select ") + kTicketColumns + " from tbl_ticket");
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string> expected = {"箱'子\\01",
                                               "7",
                                               "3",
                                               "4000000001",
                                               "O'Neil\\8801",
                                               "0755'北京",
                                               "6",
                                               "0",
                                               "2024-05-06 10:10:25",
                                               "2024-05-06 10:12:30",
                                               "125",
                                               "00:02:05",
                                               "3",
                                               "0.333333",
                                               "0.000000",
                                               "0",
                                               "",
                                               "TH003",
                                               "30.500000",
                                               "",
                                               ""};
    EXPECT_EQ(rows[0], expected);
    // The key is the end time, then 07 and 03 (the box and port numbers, 7 and 3, shown in the row
    // above), then the called number.
    EXPECT_EQ(f.db.Query("select Ind_dup from tbl_dup_check"), (Rows{{"2024-05-06 10:12:300703"
                                                                      "0755'北京"}}));
    EXPECT_FALSE(f.database.Journal().HasEntries());
}

TEST(CDatabase, TheSameCallStoredTwiceGivesOneRowAndReturns2) {
    Fixture f;
    const CallTicket t = SampleTicket(11);
    EXPECT_EQ(f.database.StoreTicket(t, "box"), 1);
    CallTicket again = t;
    again.csn = 12;  // a repeated bill of the same call: same end time, box, port and called number
    // Return value 2 marks a duplicate: the key already exists, so no second row is written.
    EXPECT_EQ(f.database.StoreTicket(again, "box"), 2);
    EXPECT_EQ(f.db.Scalar("select count(*) from tbl_ticket"), "1");
    EXPECT_EQ(f.db.Scalar("select count(*) from tbl_dup_check"), "1");
    EXPECT_EQ(f.database.InsertDupCheck(t), 2);
    // The error text carries the server's duplicate-key message.
    EXPECT_NE(f.database.ErrorText().find("Duplicate"), std::string::npos);
}

TEST(CDatabase, AKeyIsNeverLeftWithoutItsTicketAndTheTicketIsHeldUntilItCanBeStored) {
    Fixture f;
    ASSERT_TRUE(f.db.Exec("drop table tbl_ticket"));
    EXPECT_EQ(f.database.StoreTicket(SampleTicket(21), "box"), kDbHeld);
    EXPECT_NE(f.database.ErrorText().find("tbl_ticket"), std::string::npos) << f.database.ErrorText();
    // The key and its ticket go in together or not at all, so a missing table must leave no key
    // behind.
    EXPECT_EQ(f.db.Scalar("select count(*) from tbl_dup_check"), "0") << "the key went in without its ticket";
    ASSERT_EQ(f.database.Journal().Entries().size(), 1u);

    // A later ticket queues behind the held one while the table is still missing.
    EXPECT_EQ(f.database.StoreTicket(SampleTicket(22), "box"), kDbHeld);
    EXPECT_EQ(f.database.Journal().Entries().size(), 2u);

    // Once the schema is back, the next store first empties the journal, so 21 and 22 are stored
    // along with 23.
    ASSERT_TRUE(f.db.Exec(storetest::SchemaSql()));
    EXPECT_EQ(f.database.StoreTicket(SampleTicket(23), "box"), 1);
    EXPECT_EQ(f.db.Query("select csn from tbl_ticket order by csn"), (Rows{{"21"}, {"22"}, {"23"}}));
    EXPECT_FALSE(f.database.Journal().HasEntries());
}

TEST(CDatabase, ATicketTheDatabaseRefusesIsReportedAndKeptAside) {
    Fixture f;
    CallTicket t = SampleTicket(31);
    // These bytes are not valid UTF-8, so the server refuses the text whatever is retried.
    strcpy(t.caller, "\xff\xfe");  // not UTF-8: the server refuses the text for good
    EXPECT_EQ(f.database.StoreTicket(t, "box"), kDbRejected);
    EXPECT_FALSE(f.database.ErrorText().empty());
    EXPECT_EQ(f.db.Scalar("select count(*) from tbl_dup_check"), "0");
    EXPECT_FALSE(f.database.Journal().HasEntries()) << "a refused ticket must not block the journal";
    // The csn is the third field of a journal line, so it sits between TABs.
    EXPECT_NE(testsupport::ReadFile(f.database.Journal().RejectedPath()).find("\t31\t"), std::string::npos);
}

// Gives every ticket the same box name, so that only the ticket fields set the keys.
std::vector<CDatabase::GroupTicket> Group(const std::vector<CallTicket>& tickets) {
    std::vector<CDatabase::GroupTicket> group;
    for (const CallTicket& t : tickets) group.push_back({t, "box"});
    return group;
}

TEST(CDatabase, AGroupStoresEachCallOnceWhetherItCameTwiceInTheGroupOrInAnEarlierOne) {
    Fixture f;
    ASSERT_EQ(f.database.StoreTicket(SampleTicket(43), "box"), kDbDone);
    CallTicket again = SampleTicket(42);
    again.csn = 142;  // its bill sent once more under a new serial
    CallTicket earlier = SampleTicket(43);
    earlier.csn = 143;
    // The copy with csn 142 repeats a key from earlier in the group, and the one with csn 143
    // repeats a key stored before the group; both count as duplicates.
    EXPECT_EQ(f.database.StoreTickets(
                  Group({SampleTicket(41), SampleTicket(42), again, earlier, SampleTicket(44)})),
              (std::vector<int>{kDbDone, kDbDone, kDbDuplicate, kDbDuplicate, kDbDone}));
    EXPECT_EQ(f.db.Query("select csn from tbl_ticket order by csn"), (Rows{{"41"}, {"42"}, {"43"}, {"44"}}));
    EXPECT_EQ(f.db.Scalar("select count(*) from tbl_dup_check"), "4");
    // A row of the group holds what a ticket stored on its own holds.
    const std::string others =
        "select "
        "eia_name,eia_no,port_no,caller,valid_flag,caller_flag,start_time,end_time,time_span,stime_span,"
        "counter,total_fee,discounted_fee,pay_flag,user_csn,call_type,rate,reserv1,reserv2 from tbl_ticket "
        "where csn = ";
    // The compared columns leave out csn and called, so a grouped row and a row stored alone must
    // match everywhere else, end time included.
    EXPECT_EQ(f.db.Query(others + "41"), f.db.Query(others + "43"));
    // Because the end times match, only the called number, built from the number passed to
    // SampleTicket, keeps the keys of these tickets apart.
    EXPECT_EQ(f.db.Scalar("select called from tbl_ticket where csn = 41"), "01000000041");
}

TEST(CDatabase, InAGroupOnlyTheTicketTheDatabaseRefusesIsKeptAside) {
    Fixture f;
    CallTicket bad = SampleTicket(52);
    strcpy(bad.caller, "\xff\xfe");
    CallTicket badAgain = bad;
    badAgain.csn = 152;
    // The copy of the refused ticket is rejected again rather than marked a duplicate, because the
    // refused ticket's key never went in.
    EXPECT_EQ(f.database.StoreTickets(Group({SampleTicket(51), bad, SampleTicket(53), badAgain})),
              (std::vector<int>{kDbDone, kDbRejected, kDbDone, kDbRejected}));
    EXPECT_EQ(f.db.Query("select csn from tbl_ticket order by csn"), (Rows{{"51"}, {"53"}}));
    EXPECT_EQ(f.db.Scalar("select count(*) from tbl_dup_check"), "2");
    EXPECT_FALSE(f.database.Journal().HasEntries());
    EXPECT_NE(testsupport::ReadFile(f.database.Journal().RejectedPath()).find("\t52\t"), std::string::npos);
}

TEST(CDatabase, AGroupThatCannotBeStoredIsHeldWholeAndQueuesLaterGroupsBehindIt) {
    Fixture f;
    ASSERT_TRUE(f.db.Exec("drop table tbl_ticket"));
    CallTicket again = SampleTicket(62);
    again.csn = 162;
    EXPECT_EQ(f.database.StoreTickets(Group({SampleTicket(61), SampleTicket(62), again})),
              (std::vector<int>{kDbHeld, kDbHeld, kDbHeld}));
    EXPECT_EQ(f.db.Scalar("select count(*) from tbl_dup_check"), "0") << "keys went in without their tickets";
    // The copy with csn 162 shares the key of 62, so only two lines are written.
    ASSERT_EQ(f.database.Journal().Entries().size(), 2u) << "the copy in the group is held once";

    ASSERT_TRUE(f.db.Exec(storetest::SchemaSql()));
    EXPECT_EQ(f.database.StoreTickets(Group({SampleTicket(63), SampleTicket(61)})),
              (std::vector<int>{kDbDone, kDbDuplicate}));
    // csn 162 is never stored, because it was dropped as a copy when the group was held.
    EXPECT_EQ(f.db.Query("select csn from tbl_ticket order by csn"), (Rows{{"61"}, {"62"}, {"63"}}));
    EXPECT_FALSE(f.database.Journal().HasEntries());
}

TEST(CDatabase, InsertRowResults) {
    Fixture f;
    QueryParam pPara(f.db.Name().c_str());
    // The table name may carry a column list, which the INSERT uses as written.
    ASSERT_TRUE(pPara.SetTabName("tbl_dup_check (Ind_dup)"));
    ASSERT_TRUE(pPara.SetInsertVal("'k1'"));
    // InsertRow returns 1 for a new row, 2 for a duplicate key and 0 for any other failure.
    EXPECT_EQ(f.database.InsertRow(pPara), 1);
    EXPECT_EQ(f.database.InsertRow(pPara), 2);
    ASSERT_TRUE(pPara.SetTabName("tbl_missing (x)"));
    EXPECT_EQ(f.database.InsertRow(pPara), 0);
    EXPECT_NE(f.database.ErrorText().find("tbl_missing"), std::string::npos) << f.database.ErrorText();
}

TEST(CDatabase, PurgeByDateRemovesExactlyTheOlderKeys) {
    Fixture f;
    ASSERT_TRUE(
        f.db.Exec("insert into tbl_dup_check values ('2024-04-30 23:59:590101x'),"
                  "('2024-05-01 00:00:000101x'),('2024-05-02 08:00:000101x')"));
    QueryParam pPara(f.db.Name().c_str());
    // The trailing space and the semicolon in the condition below must be accepted as written.
    ASSERT_TRUE(pPara.SetTabName("tbl_dup_check "));
    ASSERT_TRUE(pPara.SetWhereDef("Ind_dup < '2024-05-01 00:00:00';"));
    EXPECT_EQ(f.database.DeleteWhere(pPara), 1) << f.database.ErrorText();
    EXPECT_EQ(f.db.Query("select Ind_dup from tbl_dup_check order by 1"),
              (Rows{{"2024-05-01 00:00:000101x"}, {"2024-05-02 08:00:000101x"}}));
    ASSERT_TRUE(pPara.SetWhereDef("no_such_column = 1"));
    EXPECT_EQ(f.database.DeleteWhere(pPara), 0);
}

TEST(CDatabase, SelectAllKeepsTheResultForFetchRow) {
    Fixture f;
    QueryParam pPara(f.db.Name().c_str());
    // The WHERE and ORDER BY clauses ride in the table name, so SelectAll runs them unchanged.
    ASSERT_TRUE(pPara.SetTabName("tbl_param_code where param_code like 'ET%' order by param_code"));
    ASSERT_EQ(f.database.SelectAll(pPara), 1);
    EXPECT_EQ(f.database.NumRows(), 3u);
    EXPECT_EQ(f.database.NumFields(), 3u);
    std::vector<std::string> values;
    while (MYSQL_ROW row = f.database.FetchRow()) values.push_back(row[2]);
    EXPECT_EQ(values, (std::vector<std::string>{"8", "16", "32"}));
    f.database.FreeResult();
    // After FreeResult no row is left to fetch.
    EXPECT_EQ(f.database.FetchRow(), nullptr);
    EXPECT_EQ(f.database.Query("select * from nowhere"), 0);
}

TEST(CDatabase, WriteSysLogStoresTheMemoAsTypedAndStampsTheTime) {
    Fixture f;
    // The memo carries quotes, a backslash and an SQL comment, so it must be stored exactly as
    // typed.
    SysLogRecord record{"CZ006", "", "op'1",
                        "缴纳话费1.5元.流水帐号为:op'1 \\ \"x\"; drop table tbl_sys_log; --"};
    EXPECT_EQ(f.database.WriteSysLog(record), 1) << f.database.ErrorText();
    // WriteSysLog writes the time it used back into the record.
    EXPECT_TRUE(std::regex_match(record.date_time, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << record.date_time;
    EXPECT_EQ(f.db.Query("select date_time,user_id,oper_type,memo from tbl_sys_log"),
              (Rows{{record.date_time, "op'1", "CZ006", record.memo}}));
}

TEST(CDatabase, ALongMemoIsStoredWhole) {
    Fixture f;
    // The memo is far longer than the 1024-byte kTextSize, so the statement buffer has to grow for
    // the memo to be stored whole.
    SysLogRecord record{"CM009", "", "ipdb", std::string(3000, 'x') + "清理tbl_sys_log失败;"};
    EXPECT_EQ(f.database.WriteSysLog(record), 1) << f.database.ErrorText();
    EXPECT_EQ(f.db.Scalar("select memo from tbl_sys_log"), record.memo);
}

TEST(CDatabase, ConnectFailureIsReportedAndTheTicketIsStillHeld) {
    TempDir dir;
    CDatabase database(dir / "tickets.journal");
    // Nothing listens on this socket path, so the connection fails.
    EXPECT_EQ(database.Connect(SocketDbParam(dir / "no.sock", "", "ipdb")), 0);
    EXPECT_FALSE(database.ErrorText().empty());
    EXPECT_EQ(database.StoreTicket(SampleTicket(41), "box"), kDbHeld);
    EXPECT_EQ(database.Journal().Entries().size(), 1u);
}

TEST(CDatabase, AConnectionWithoutAJournalNeverTouchesOneAndReportsTheFailure) {
    TempDir dir;
    // Run from the folder, so a journal made by mistake beside the program would show up here.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    {
        CDatabase database;
        EXPECT_FALSE(database.Journal().Enabled());
        EXPECT_EQ(database.Connect(SocketDbParam(dir / "no.sock", "", "ipdb")), 0);
        EXPECT_EQ(database.StoreTicket(SampleTicket(42), "box"), kDbFailed);
        // Without a journal there is nothing to replay, so 0 tickets remain.
        EXPECT_EQ(database.ReplayTicketJournal(), 0);
    }
    std::filesystem::current_path(cwd);
    // The folder is checked only after the previous working directory is restored.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(CDatabase, ATicketThatCanBeNeitherStoredNorJournaledFails) {
    TempDir dir;
    testsupport::WriteFile(dir / "full", "");
    // A journal path below a plain file can never be created, whoever runs the test.
    CDatabase database(dir / "full/tickets.journal");
    EXPECT_EQ(database.Connect(SocketDbParam(dir / "no.sock", "", "ipdb")), 0);
    // When a ticket can be neither stored nor held, the result is kDbFailed.
    EXPECT_EQ(database.StoreTicket(SampleTicket(43), "box"), kDbFailed);
    EXPECT_FALSE(database.Journal().HasEntries());
}

TEST(CDatabase, TheDuplicateKeyTakesTheBoxsOwnEndTime) {
    Fixture f;
    CallTicket t = SampleTicket(51);
    std::strcpy(t.box_end_time, "2024-05-06 10:12:30");
    std::strcpy(t.end_time, "2026-01-01 08:00:00");  // the computer's clock when the bill came
    // The key takes box_end_time, not end_time, so resending the same call later still gives the
    // same key.
    EXPECT_EQ(CDatabase::DupCheckKey(t), "2024-05-06 10:12:300703" + std::string(t.called));
    ASSERT_EQ(f.database.StoreTicket(t, "box"), kDbDone);
    // The box sends the bill again a few seconds later: another reception time, the same call.
    std::strcpy(t.end_time, "2026-01-01 08:00:07");
    EXPECT_EQ(f.database.StoreTicket(t, "box"), kDbDuplicate);
    EXPECT_EQ(f.db.Scalar("select count(*) from tbl_ticket"), "1");
    // A ticket the program made itself has no box time.
    CallTicket own = SampleTicket(52);
    // The 19 characters are the length of "YYYY-MM-DD hh:mm:ss"; with no box time, the key starts
    // with end_time.
    EXPECT_EQ(CDatabase::DupCheckKey(own).substr(0, 19), own.end_time);
}

}  // namespace

namespace {

TEST(CDatabase, HandleAndStatementBuffersAreNotedInTheMemoryTrace) {
    TestDatabase db;
    TempDir dir;
    // Runs the probe program in a folder of its own, with the server socket and the database name
    // as arguments.
    const testsupport::RunResult run =
        testsupport::RunCopied(STORE_PROBE, dir.Path(), {db.Socket(), db.Name()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string memo = testsupport::ReadFile(dir / "trace/store_probeMemo.txt");
    for (const char* note :
         {"| new m_pdb,usize is", "| new mysql,usize is", "| new pPara,usize is",
          "| new pPara->tab_name,usize is 1024", "| new pPara->insert_val,usize is 1024",
          "| delete pPara,usize is", "| delete mysql,usize is", "| delete m_pdb,usize is"}) {
        EXPECT_NE(memo.find(note), std::string::npos) << note << "\n" << memo;
    }
}

}  // namespace
