/*
 * Checks, against a database built by TestDatabase, that the schema and seed scripts give the
 * store what its SQL expects. It covers each table's columns in order, engine and collation, the
 * width of the password column, that reloading both scripts keeps existing rows, and that
 * insert-select-star copies tickets whole. It also checks the seeded parameter codes, that a
 * generated load makes EXPLAIN pick the named indexes for the programs' statements, and that the
 * pay serial and duplicate-check keys refuse repeats. Each test builds its own TestDatabase, so no
 * test depends on another's rows.
 */
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"

#include <gtest/gtest.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>

using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Shared by tbl_ticket and tbl_ticket_hist. The identical order is what lets insert-select-star
// move a ticket to history column by column.
const std::vector<std::string> kTicketColumns = {
    "eia_name",       "eia_no",     "port_no",  "csn",       "caller",     "called",  "valid_flag",
    "caller_flag",    "start_time", "end_time", "time_span", "stime_span", "counter", "total_fee",
    "discounted_fee", "pay_flag",   "user_csn", "call_type", "rate",       "reserv1", "reserv2"};

// Reads the names in ordinal_position order, so the comparison checks column order as well as
// membership. A table that does not exist gives an empty vector, which fails the comparison.
std::vector<std::string> Columns(TestDatabase& db, const std::string& table) {
    std::vector<std::string> names;
    for (const auto& row :
         db.Query("select column_name from information_schema.columns where table_schema='" + db.Name() +
                  "' and table_name='" + table + "' order by ordinal_position")) {
        names.push_back(row[0]);
    }
    return names;
}

TEST(Schema, EveryTableHasTheColumnsTheProgramsUse) {
    TestDatabase db;
    const std::pair<std::string, std::vector<std::string>> tables[] = {
        {"tbl_ticket", kTicketColumns},
        {"tbl_ticket_hist", kTicketColumns},
        {"tbl_dup_check", {"Ind_dup"}},
        {"tbl_pay_record",
         {"user_csn", "user_id", "phone_id", "total_fee", "acc_derate_fee", "singal_derate_fee",
          "service_fee", "actual_fee", "imprest_fee", "cash_pay", "refoundment", "oper_date", "oper_mode"}},
        {"tbl_sys_log", {"date_time", "user_id", "oper_type", "memo"}},
        {"tbl_sys_user", {"user_id", "passwd", "user_autho"}},
        {"tbl_param_code", {"param_code", "param_name", "param_value"}},
        {"tbl_eia_info", {"eia_name", "comm_no", "port_num"}},
        {"tbl_phone", {"phone_id", "eia_name", "port_no", "phone_num"}},
        {"tbl_cgrp", {"user_no", "group_no", "rate", "address"}},
        {"tbl_formula",
         {"formulaid", "startdur", "startcount", "starttariff", "dur", "count", "tariff", "type"}},
        {"tbl_rule", {"group_no", "formulaid"}},
        {"tbl_mobile", {"mobilehlr", "city"}},
    };
    // The table name is streamed into the failure message, so a mismatch says which table differs.
    for (const auto& [table, columns] : tables) EXPECT_EQ(Columns(db, table), columns) << table;
    // Scalar returns text, so the expected count is the string "0": no table in the schema may use
    // another engine or a non-utf8mb4 collation.
    EXPECT_EQ(db.Scalar("select count(*) from information_schema.tables where table_schema='" + db.Name() +
                        "' and (engine <> 'InnoDB' or table_collation not like 'utf8mb4%')"),
              "0");
    // Room for an Argon2id hash string.
    EXPECT_GE(std::stoi(db.Scalar("select character_maximum_length from information_schema.columns where "
                                  "table_schema='" +
                                  db.Name() +
                                  "' and table_name='tbl_sys_user' and "
                                  "column_name='passwd'")),
              100);
}

// The scripts must be loadable over a populated database: a changed seed row and a row the scripts
// never insert both survive a second load.
TEST(Schema, LoadingItAgainChangesNothing) {
    TestDatabase db;
    // The insert adds one booth to tbl_eia_info; the count checked below stays 1 only if neither
    // script empties that table nor adds rows to it.
    ASSERT_TRUE(
        db.Exec("update tbl_param_code set param_name='改过的' where param_code='TH001'; "
                "insert into tbl_eia_info values('box',0,8)"));
    ASSERT_TRUE(db.Exec(storetest::SchemaSql()));
    ASSERT_TRUE(db.Exec(storetest::SeedSql()));
    EXPECT_EQ(db.Scalar("select param_name from tbl_param_code where param_code='TH001'"), "改过的");
    EXPECT_EQ(db.Scalar("select count(*) from tbl_eia_info"), "1");
}

// The values probe the edges: 'box''1' is a doubled quote stored as box'1, and csn 4000000000 is
// above 2147483647, so the column must hold more than a signed 32-bit value.
TEST(Schema, MovingATicketToHistoryWithSelectStarKeepsEveryColumn) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "insert into tbl_ticket values('box''1',7,3,4000000000,'8801','010123','6','0','2024-05-06 10:10:25',"
        "'2024-05-06 "
        "10:12:30',125,'00:02:05',3,91.500000,80.25,'1','op120240506000001','TH003',30.5,'r1','r2')"));
    ASSERT_TRUE(db.Exec("insert into tbl_ticket_hist select * from tbl_ticket  where csn =4000000000"));
    const Rows ticket = db.Query("select * from tbl_ticket");
    const Rows hist = db.Query("select * from tbl_ticket_hist");
    ASSERT_EQ(hist.size(), 1u);
    // Comparing whole rows, not chosen columns, shows that no value was converted or cut on the
    // way into history.
    EXPECT_EQ(hist, ticket);
    EXPECT_EQ(hist[0][0], "box'1");
    EXPECT_EQ(hist[0][3], "4000000000");
}

TEST(Schema, SeedHoldsTheCodesThePartsUse) {
    TestDatabase db;
    const std::pair<std::string, std::string> counts[] = {{"TH%", "10"}, {"ET%", "3"}, {"RT%", "2"},
                                                          {"BT%", "3"},  {"OP%", "2"}, {"PT%", "5"}};
    for (const auto& [pattern, count] : counts) {
        // Pattern and expected count are both text; the pattern is streamed so a wrong count names
        // its prefix.
        EXPECT_EQ(db.Scalar("select count(*) from tbl_param_code where param_code like '" + pattern + "'"),
                  count)
            << pattern;
    }
    // Ordering by the first column makes the row order fixed, so the vector comparison is exact.
    EXPECT_EQ(
        db.Query("select param_code, param_value from tbl_param_code where param_code like 'ET%' order by 1"),
        (Rows{{"ET001", "8"}, {"ET002", "16"}, {"ET003", "32"}}));
    EXPECT_EQ(db.Scalar("select param_name from tbl_param_code where param_code='TH002'"), "国内长途");
    // The charging parameters start missing, so the windows use their defaults.
    EXPECT_EQ(
        db.Scalar(
            "select count(*) from tbl_param_code where param_code in ('SF001','DT001','MT001','PS001')"),
        "0");
}

// Enough rows that a full scan would be the optimiser's choice if no index served the query.
void FillForPlans(TestDatabase& db) {
    // MariaDB's seq_1_to_5000 gives 5000 rows per table. For example, seq 9 gives booth box9, port
    // 9, start 2024-01-01 00:09:00, end 00:10:00, pay_flag '0' (every ninth row), and for pay
    // records oper_mode CZ006 (2 + 9 % 5). History copies the tickets, and analyze table refreshes
    // the statistics the optimiser reads before EXPLAIN runs.
    ASSERT_TRUE(db.Exec(
        "insert into tbl_ticket (eia_name,port_no,csn,called,valid_flag,start_time,end_time,pay_flag) "
        "select concat('box',seq % 16), seq % 32, seq, concat('010',seq), seq % 7, "
        "date_format('2024-01-01' + interval seq minute,'%Y-%m-%d %H:%i:%s'), "
        "date_format('2024-01-01' + interval seq + 1 minute,'%Y-%m-%d %H:%i:%s'), if(seq % 9 = 0,'0','1') "
        "from seq_1_to_5000;"
        "insert into tbl_ticket_hist select * from tbl_ticket;"
        "insert into tbl_dup_check select concat(end_time, eia_no, port_no, called) from tbl_ticket;"
        "insert into tbl_pay_record (user_csn,user_id,phone_id,oper_date,oper_mode) "
        "select concat('op', seq % 20, '20240101', lpad(seq, 5, '0')), concat('op', seq % 20), seq % 64, "
        "date_format('2024-01-01' + interval seq minute,'%Y-%m-%d %H:%i:%s'), concat('CZ00', 2 + seq % 5) "
        "from seq_1_to_5000;"
        "insert into tbl_sys_log select date_format('2024-01-01' + interval seq minute,'%Y-%m-%d %H:%i:%s'), "
        "'op1', 'CZ006', 'memo' from seq_1_to_5000;"
        "analyze table tbl_ticket, tbl_ticket_hist, tbl_dup_check, tbl_pay_record, tbl_sys_log;"));
}

TEST(Schema, TheProgramsQueriesUseAnIndex) {
    TestDatabase db;
    FillForPlans(db);
    // One statement to explain, the table whose EXPLAIN rows are checked, and the keys any of
    // which counts as a pass.
    struct Plan {
        const char* what;
        std::string sql;
        std::string table;
        std::vector<std::string> keys;  // any of these
    };
    // The two history periods are each narrow on one side only. 2024-01-04 08:00 is seq 4800, so
    // start_time >= picks about 200 of 5000 rows through idx_hist_start, while end_time <= 10:00
    // keeps about 4919. The old period reverses this: end_time <= 03:00 keeps about 179 rows
    // through idx_hist_end.
    const Plan plans[] = {
        {"booth's unpaid tickets",
         "select "
         "csn,called,valid_flag,caller_flag,start_time,end_time,time_span,stime_span,total_fee,counter "
         "from tbl_ticket where eia_name = 'box3' and port_no=19 and pay_flag='0'",
         "tbl_ticket",
         {"idx_ticket_booth"}},
        {"cut-off tickets of a port",
         "select * from tbl_ticket where (valid_flag >= 5) and (eia_name = 'box3') and (port_no = 19)",
         "tbl_ticket",
         {"idx_ticket_booth"}},
        {"ticket by serial",
         "update tbl_ticket set pay_flag='2' where csn =77",
         "tbl_ticket",
         {"idx_ticket_csn"}},
        {"history of a recent period",
         "select "
         "csn,called,valid_flag,caller_flag,start_time,end_time,time_span,stime_span,total_fee,counter,Rate,"
         "call_type from tbl_ticket_hist where pay_flag='1'  and start_time >='2024-01-04 08:00:00' and "
         "end_time <='2024-01-04 10:00:00'",
         "tbl_ticket_hist",
         {"idx_hist_start"}},
        {"history of an old period",
         "select "
         "csn,called,valid_flag,caller_flag,start_time,end_time,time_span,stime_span,total_fee,counter,Rate,"
         "call_type from tbl_ticket_hist where pay_flag='1'  and start_time >='2024-01-01 01:00:00' and "
         "end_time <='2024-01-01 03:00:00'",
         "tbl_ticket_hist",
         {"idx_hist_end"}},
        {"history of a booth",
         "select csn from tbl_ticket_hist where pay_flag='1'  and start_time >='2024-01-01 00:00:00' and "
         "end_time <='2024-01-05 00:00:00' and eia_name='box3' and port_no =19",
         "tbl_ticket_hist",
         {"idx_hist_booth", "idx_hist_start", "idx_hist_end"}},
        {"history purge",
         "delete from tbl_ticket_hist where end_time < '2024-01-01 02:00:00'",
         "tbl_ticket_hist",
         {"idx_hist_end"}},
        {"duplicate-check purge",
         "delete from tbl_dup_check where Ind_dup < '2024-01-01 02:00:00'",
         "tbl_dup_check",
         {"Ind_dup"}},
        {"phone's open pay record",
         "select imprest_fee from  tbl_pay_record where phone_id=5 and oper_mode not in ('CZ004','CZ006')",
         "tbl_pay_record",
         {"idx_pay_phone"}},
        {"operator's income",
         "select user_csn,phone_id,actual_fee/100.00 as totalfee,oper_date from tbl_pay_record "
         "where user_id='op3' and oper_date>='2024-01-02 00:00:00' and oper_date<='2024-01-02 06:00:00'",
         "tbl_pay_record",
         {"idx_pay_oper_date", "idx_pay_oper"}},
        {"operator's serials",
         "select user_csn from tbl_pay_record where user_id='op3' order by user_csn",
         "tbl_pay_record",
         {"idx_pay_oper", "idx_pay_oper_date"}},
        {"operator's serials of a day",
         "select max(user_csn) muser_csn from tbl_pay_record  where user_id='op3' and user_csn like "
         "'op320240101_____'",
         "tbl_pay_record",
         {"idx_pay_oper", "idx_pay_oper_date", "uk_pay_csn"}},
        {"operation log of a day",
         "select * from tbl_sys_log  where date_time>='2024-01-02' and date_time<='2024-01-02 03:00'",
         "tbl_sys_log",
         {"idx_log_time"}},
    };
    // In MariaDB's EXPLAIN output, column 2 is the table, 3 the access type and 5 the chosen key.
    // Rows for other tables are skipped, and found makes sure the plan mentions its own table at
    // least once.
    for (const Plan& plan : plans) {
        const Rows rows = db.Query("explain " + plan.sql);
        bool found = false;
        for (const auto& row : rows) {
            if (row.size() < 6 || row[2] != plan.table) continue;
            found = true;
            EXPECT_NE(std::find(plan.keys.begin(), plan.keys.end(), row[5]), plan.keys.end())
                << plan.what << ": uses key " << row[5] << " (" << row[3] << ")";
        }
        EXPECT_TRUE(found) << plan.what;
    }
    // The largest serial of an operator is read from the index alone.
    const Rows serial =
        db.Query("explain select max(user_csn) muser_csn from tbl_pay_record  where user_id='op3'");
    // The Extra column is the last one; this note means max() was answered from the index without
    // reading table rows.
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(serial[0].back(), "Select tables optimized away");
}

// user_csn is unique, so a second record with the same serial but another phone is refused. The
// test expects ExecuteInsert to return 2 for it, and the row count stays 1.
TEST(Schema, APaySerialStampsOneRecordOnly) {
    TestDatabase db;
    ASSERT_TRUE(
        db.Exec("insert into tbl_pay_record (user_csn,user_id,phone_id) values ('op2024010100001','op',1)"));
    CDBOper oper(db.Param(), [](std::string*) { return 0; });
    ASSERT_TRUE(oper.Connected());
    EXPECT_EQ(oper.ExecuteInsert(
                  "insert into tbl_pay_record (user_csn,user_id,phone_id) values ('op2024010100001','op',2)"),
              2);
    EXPECT_EQ(db.Scalar("select count(*) from tbl_pay_record"), "1");
}

// The first insert goes through the admin connection. The repeat goes through a bare client
// handle, so the server's own error number can be read with mysql_errno.
TEST(Schema, TheDuplicateCheckKeyIsUnique) {
    TestDatabase db;
    storetest::AdminConnection admin(db.Server(), db.Name());
    ASSERT_TRUE(admin.Exec("insert into tbl_dup_check values('2024-05-06 10:12:300703010123')"));
    // The same key again is refused with the duplicate-key error the store relies on.
    const database_param param = db.Param();
    // Connects over the test server's socket with no password, passing the user only when the
    // parameter holds a non-empty name.
    MYSQL* raw = mysql_init(nullptr);
    ASSERT_NE(mysql_real_connect(raw, nullptr, param.user[0] != '\0' ? param.user : nullptr, nullptr,
                                 db.Name().c_str(), 0, db.Socket().c_str(), 0),
              nullptr)
        << mysql_error(raw);
    EXPECT_NE(mysql_query(raw, "insert into tbl_dup_check values('2024-05-06 10:12:300703010123')"), 0);
    EXPECT_EQ(mysql_errno(raw), static_cast<unsigned>(ER_DUP_ENTRY)) << mysql_error(raw);
    mysql_close(raw);
    // Keys compare byte for byte: another letter case or a trailing blank is another call.
    ASSERT_TRUE(admin.Exec("insert into tbl_dup_check values('2024-05-06 10:12:300703010123 ')"));
    ASSERT_TRUE(admin.Exec("insert into tbl_dup_check values('2024-05-06 10:12:300703010123A')"));
    ASSERT_TRUE(admin.Exec("insert into tbl_dup_check values('2024-05-06 10:12:300703010123a')"));
    // The original and the three variants that differ by a trailing blank or a letter make four
    // rows; fewer would mean the key comparison folded case or trailing spaces.
    EXPECT_EQ(db.Scalar("select count(*) from tbl_dup_check"), "4");
}

}  // namespace
