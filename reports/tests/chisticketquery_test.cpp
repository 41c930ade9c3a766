/*
 * Tests the history ticket query against a test database: which paid tickets a period, call type
 * and phone select, in what order, how a row becomes grid cells, how totals add up, and what is
 * refused or reported. Each test works on the tickets SetUp inserts, all on one day, through a
 * query built on the fixture's operator. Messages shown to the user are collected in messages_ and
 * checked.
 */
#include "reports/chisticketquery.h"
#include "reports/tests/reportsdbtest.h"

using Strings = std::vector<std::string>;

namespace {

class HistoryQuery : public ReportsDbTest {
protected:
    void SetUp() override {
        ReportsDbTest::SetUp();
        // Phone 3 is box B1 port 2, phone 4 box B2 port 2. Tickets of the first of May; the
        // period asked for is 08:00 to 12:00.
        ASSERT_TRUE(db_.Exec(
            "insert tbl_phone(phone_id,eia_name,port_no) values(3,'B1',2),(4,'B2',2);"
            "insert tbl_ticket_hist(eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,"
            "stime_span,counter,total_fee,pay_flag,call_type,rate) values"
            "('B1',2,1,'02087654321',1,'2024-05-01 08:00:00','2024-05-01 "
            "08:03:37',217,'00:03:37',4,240,'1','TH002',60),"
            "('B1',2,2,'013800138000',0,'2024-05-01 09:00:00','2024-05-01 "
            "09:00:51',51,'00:00:51',1,30.4,'1','TH005',30),"
            "('B1',2,3,'075512345678',1,'2024-05-01 11:50:00','2024-05-01 "
            "12:00:00',600,'00:10:00',10,1650,'1','TH002',150),"
            "('B1',2,4,'0101',1,'2024-05-01 07:59:59','2024-05-01 "
            "08:01:00',61,'00:01:01',2,60,'1','TH002',30),"
            "('B1',2,5,'0102',1,'2024-05-01 11:59:00','2024-05-01 "
            "12:00:01',61,'00:01:01',2,60,'1','TH002',30),"
            "('B1',2,6,'0103',1,'2024-05-01 10:00:00','2024-05-01 "
            "10:01:00',60,'00:01:00',1,30,'0','TH002',30),"
            "('B2',2,7,'0104',1,'2024-05-01 10:00:00','2024-05-01 "
            "10:01:00',60,'00:01:00',1,30,'1','TH002',30);"));
        // The type cases name call types in words rather than codes, so the types are loaded once
        // here before any query, and a failed load stops the test.
        ASSERT_TRUE(query_.LoadCallTypes());
    }

    // Runs one query that must finish as kDone and returns the csn of each row in the order given;
    // totals are copied out only when a pointer is passed.
    Strings Csns(const CHisTicketQuery::Filter& filter, CHisTicketQuery::Totals* totals = nullptr) {
        std::vector<CHisTicketQuery::Row> rows;
        CHisTicketQuery::Totals t;
        EXPECT_EQ(query_.Query(filter, rows, t), CHisTicketQuery::Result::kDone);
        if (totals) *totals = t;
        Strings csns;
        for (const auto& row : rows) csns.push_back(row.csn);
        return csns;
    }

    CHisTicketQuery query_{oper_};
};

CHisTicketQuery::Filter Period() {
    // The period of SetUp with neither the type nor the phone filter on; each case switches on
    // only what it needs.
    return {"2024-05-01 08:00:00", "2024-05-01 12:00:00", false, "", false, ""};
}

TEST_F(HistoryQuery, FiltersByPeriodTypeAndPhone) {
    struct Case {
        const char* what;
        bool byType;
        const char* type;
        bool byPhone;
        const char* phone;
        Strings csns;
    };
    // Rows come in start-time order, so csn 7 (10:00) stands before csn 3 (11:50), and the invalid
    // csn 2 is still listed. Phone " 3 " matches after its spaces are trimmed, and quoted text
    // meant to widen the condition matches nothing.
    const Case cases[] = {
        // Paid tickets inside the period, from every booth; the one starting before, the one
        // ending after and the unpaid one stay out.
        {"period", false, "", false, "", {"1", "2", "7", "3"}},
        {"type", true, "本地手机", false, "", {"2"}},
        {"phone", false, "", true, "3", {"1", "2", "3"}},
        {"phone and type", true, "国内长途", true, " 3 ", {"1", "3"}},
        {"other booth", false, "", true, "4", {"7"}},
        {"unknown phone", false, "", true, "99", {}},
        {"unknown type", true, "no such", false, "", {}},
        {"phone injection", false, "", true, "3 or 1=1", {}},
        {"phone quote", false, "", true, "3' or '1'='1", {}},
        {"type injection", true, "x' or '1'='1", false, "", {}},
    };
    for (const Case& c : cases) {
        CHisTicketQuery::Filter filter = Period();
        filter.byType = c.byType;
        filter.typeName = c.type;
        filter.byPhone = c.byPhone;
        filter.phoneText = c.phone;
        EXPECT_EQ(Csns(filter), c.csns) << c.what;
    }
    // No case, odd or unknown input included, is refused with a message.
    EXPECT_TRUE(messages_.shown.empty());
}

// Periods side by side share their edge. A call ending right on it (csn 3) lies in the earlier
// one; a call of no duration right on it (a flat opening charge) lies in the later one only.
TEST_F(HistoryQuery, ACallAtTheEdgeOfTwoPeriodsIsListedInOneOnly) {
    // Csn 8 starts and ends at 12:00:00, the end of the first period and the start of the second.
    ASSERT_TRUE(db_.Exec(
        "insert tbl_ticket_hist(eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,"
        "stime_span,counter,total_fee,pay_flag,call_type,rate) values"
        "('B1',2,8,'0105',1,'2024-05-01 12:00:00','2024-05-01 12:00:00',0,'00:00:00',1,100,'1',"
        "'TH002',100)"));
    const struct {
        const char* start;
        const char* end;
        Strings csns;
    } cases[] = {
        {"2024-05-01 08:00:00", "2024-05-01 12:00:00", {"1", "2", "7", "3"}},
        {"2024-05-01 12:00:00", "2024-05-01 16:00:00", {"8"}},
    };
    for (const auto& c : cases) {
        CHisTicketQuery::Filter filter = Period();
        filter.start = c.start;
        filter.end = c.end;
        EXPECT_EQ(Csns(filter), c.csns) << c.start << " to " << c.end;
    }
}

TEST_F(HistoryQuery, GridCellsAndTotals) {
    CHisTicketQuery::Filter filter = Period();
    filter.byPhone = true;
    filter.phoneText = "3";
    std::vector<CHisTicketQuery::Row> rows;
    CHisTicketQuery::Totals totals;
    ASSERT_EQ(query_.Query(filter, rows, totals), CHisTicketQuery::Result::kDone);
    ASSERT_EQ(rows.size(), 3u);
    // Fees and rates are stored in fen and shown in yuan: 240 gives 2.4 and 60 gives 0.6. The
    // seventh cell numbers the rows from 1, and the last, the note, is empty.
    EXPECT_EQ(CHisTicketQuery::Cells(rows[0]),
              (Strings{"有效", "02087654321", "2024-05-01 08:00:00", "00:03:37", "2.4", "4", "1", "0.6", ""}));
    // Valid_flag 0 shows as 无效, and the fee of 30.4 fen shows as 0.3.
    EXPECT_EQ(CHisTicketQuery::Cells(rows[1]),
              (Strings{"无效", "013800138000", "2024-05-01 09:00:00", "00:00:51", "0.3", "1", "2", "0.3", ""}));
    // Totals add the three rows: fees 240 + 30.4 + 1650 = 1920.4 fen shown as 19.20; seconds 217 +
    // 51 + 600 = 868, that is 14 min 28 s; counters 4 + 1 + 10 = 15.
    EXPECT_EQ(totals.fee.Text2(), "19.20");
    EXPECT_EQ(CHisTicketQuery::DurationText(totals.seconds), "00:14:28");
    EXPECT_EQ(totals.counter, 15u);
}

// The later ticket of a call whose cut-off part was paid shows what that part took.
TEST_F(HistoryQuery, ATicketsNoteIsShown) {
    // Csn 9 carries a note in reserv1 and lies alone in the 13:00 to 14:00 period.
    ASSERT_TRUE(db_.Exec(
        "insert tbl_ticket_hist(eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,"
        "stime_span,counter,total_fee,pay_flag,call_type,rate,reserv1) values"
        "('B1',2,9,'0105',1,'2024-05-01 13:00:00','2024-05-01 13:05:00',300,'00:05:00',5,40,'1',"
        "'TH002',10,'扣除中断话单已缴0.11元')"));
    CHisTicketQuery::Filter filter = Period();
    filter.start = "2024-05-01 13:00:00";
    filter.end = "2024-05-01 14:00:00";
    std::vector<CHisTicketQuery::Row> rows;
    CHisTicketQuery::Totals totals;
    ASSERT_EQ(query_.Query(filter, rows, totals), CHisTicketQuery::Result::kDone);
    ASSERT_EQ(rows.size(), 1u);
    // The note fills the last cell, under the last header.
    EXPECT_EQ(CHisTicketQuery::Cells(rows[0]).back(), "扣除中断话单已缴0.11元");
    EXPECT_EQ(CHisTicketQuery::Headers().back(), "备注");
}

TEST_F(HistoryQuery, DurationKeepsEveryHour) {
    EXPECT_EQ(CHisTicketQuery::DurationText(0), "00:00:00");
    EXPECT_EQ(CHisTicketQuery::DurationText(99 * 3600 + 59 * 60 + 59), "99:59:59");
    // Hours are neither wrapped at 24 nor held to two digits: 100 h and 61 s give 100:01:01.
    EXPECT_EQ(CHisTicketQuery::DurationText(100 * 3600 + 61), "100:01:01");
    EXPECT_EQ(CHisTicketQuery::DurationText(12345 * 3600LL), "12345:00:00");
}

TEST_F(HistoryQuery, AnEmptyPhoneIsRefusedAndAFailingQueryIsShown) {
    CHisTicketQuery::Filter filter = Period();
    filter.byPhone = true;
    // A phone of only spaces counts as empty, so the query is refused with a prompt instead of
    // being run.
    filter.phoneText = "  ";
    std::vector<CHisTicketQuery::Row> rows;
    CHisTicketQuery::Totals totals;
    EXPECT_EQ(query_.Query(filter, rows, totals), CHisTicketQuery::Result::kRefused);
    EXPECT_EQ(messages_.shown, Strings{"info:请输入话机编号"});

    messages_.shown.clear();
    // Without the table the query fails in the database; Query returns kFailed and shows an error.
    ASSERT_TRUE(db_.Exec("drop table tbl_ticket_hist"));
    EXPECT_EQ(query_.Query(Period(), rows, totals), CHisTicketQuery::Result::kFailed);
    EXPECT_EQ(messages_.shown, Strings{"error:查询历史话单失败!"});
}

}  // namespace
