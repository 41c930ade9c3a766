/*
 * Tests the booth tile against a seeded test database. SetPhone and SetPortState come first
 * because the caption and the hint's box, port and state lines are built from them. LoadPrepaid
 * reads the balance, and Show or LoadUnpaidTickets read the unpaid tickets, which the tile turns
 * into texts, hint lines and a colour. A database failure returns -1, posts an error message and
 * clears the ticket figures but keeps the last balance.
 */
#include "monitor/cboothtile.h"

#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

using storetest::TestDatabase;

namespace {

// Handed to CDBOper as its service-starting hook; the test server is expected to answer directly,
// so any call to it fails the test.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// Two booths on a box whose name needs escaping, and the rows that must not count for them:
// paid tickets, other ports, a box whose name is a prefix, closed balance rows.
void SeedBooths(TestDatabase& db) {
    // Only the first two tickets are unpaid tickets on 'O''Brien 1' port 2: fees 1234 + 250.5 =
    // 1484.5 give 14.85 yuan, and spans 61 + 30 give 91 seconds. The port-3 ticket belongs to
    // phone 8 alone, and the 'O''Brien' row must not match by prefix.
    ASSERT_TRUE(
        db.Exec("insert into tbl_ticket "
                "(eia_name,port_no,csn,called,start_time,time_span,counter,total_fee,pay_flag) "
                "values "
                "('O''Brien 1',2,1,'010','2024-05-01 10:00:00',61,2,1234,'0'),"
                "('O''Brien 1',2,2,'020','2024-05-01 11:00:00',30,1,250.5,'0'),"
                "('O''Brien 1',2,3,'030','2024-05-01 12:00:00',999,9,77700,'1'),"
                "('O''Brien 1',3,4,'040','2024-05-01 12:00:00',45,1,90,'0'),"
                "('O''Brien',2,5,'050','2024-05-01 12:00:00',500,5,5000,'0')"));
    // Phone 7 has two rows but only the CZ002 one counts (5000 gives 50). Phone 9's CZ004 row is
    // not counted, and phone 10's CZ001 row gives a negative balance of -1.20.
    ASSERT_TRUE(
        db.Exec("insert into tbl_pay_record (user_csn,phone_id,imprest_fee,oper_mode) values "
                "('a',7,999,'CZ006'),('b',7,5000,'CZ002'),('c',9,300,'CZ004'),('d',10,-120,'CZ001')"));
}

TEST(CBoothTile, FiguresHintAndColourFromTheDatabase) {
    TestDatabase db;
    SeedBooths(db);
    CDBOper oper(db.Param(), NoServiceStart);
    ASSERT_TRUE(oper.Connected());

    struct Case {
        int phoneId;
        const char* box;
        int port;
        int tickets;
        int balanceRows;
        const char* precharge;
        const char* totalCharge;
        const char* totalTimelong;
        std::vector<std::string> hint;
        std::uint32_t color;
    };
    // Red goes with unpaid tickets and teal with none; phone 10 has a balance but no tickets and
    // stays teal. The short texts drop trailing zeros ("0.9", "50") while the hint lines always
    // show two decimals.
    const Case cases[] = {
        {7,
         "O'Brien 1",
         2,
         2,
         1,
         "50",
         "14.85",
         "3",
         {"所属EIA:O'Brien 1", "端口位置:2", "状态:挂机\\闭锁", "预存款(元):50.00", "可通话时间(分钟):0",
          "话单数目(条):2", "话费(元):14.85", "总时长(秒):91"},
         kClRed},
        {8,
         "O'Brien 1",
         3,
         1,
         0,
         "0",
         "0.9",
         "1",
         {"所属EIA:O'Brien 1", "端口位置:3", "状态:挂机\\闭锁", "预存款(元):0.00", "可通话时间(分钟):0",
          "话单数目(条):1", "话费(元):0.90", "总时长(秒):45"},
         kClRed},
        {9,
         "O'Brien 1",
         4,
         0,
         0,
         "0",
         "0",
         "0",
         {"所属EIA:O'Brien 1", "端口位置:4", "状态:挂机\\闭锁", "预存款(元):0.00", "可通话时间(分钟):0",
          "话单数目(条):0", "话费(元):0.00", "总时长(秒):0"},
         kClTeal},
        {10,
         "nobody's",
         0,
         0,
         1,
         "-1.2",
         "0",
         "0",
         {"所属EIA:nobody's", "端口位置:0", "状态:挂机\\闭锁", "预存款(元):-1.20", "可通话时间(分钟):0",
          "话单数目(条):0", "话费(元):0.00", "总时长(秒):0"},
         kClTeal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("phone " + std::to_string(c.phoneId));
        MessageRecorder messages;
        CBoothTile tile;
        tile.SetPhone(c.phoneId, c.port, c.box, "话机");
        // The port state supplies the hint's status line, joined from its two texts as 挂机\闭锁.
        tile.SetPortState({2, '2', "PORTLOCK_ONHOOK.bmp", "挂机", "闭锁", false});
        EXPECT_EQ(tile.LoadPrepaid(oper), c.balanceRows);
        tile.Show(oper);
        EXPECT_EQ(tile.TicketCount(), c.tickets);
        EXPECT_EQ(tile.TicketNumText(), std::to_string(c.tickets));
        EXPECT_EQ(tile.PrechargeText(), c.precharge);
        EXPECT_EQ(tile.TotalChargeText(), c.totalCharge);
        EXPECT_EQ(tile.TotalTimelongText(), c.totalTimelong);
        EXPECT_EQ(tile.HintLines(), c.hint);
        EXPECT_EQ(tile.Color(), c.color);
        EXPECT_EQ(tile.Caption(), "话机" + std::to_string(c.phoneId));
        EXPECT_EQ(tile.PortIdText(), "(" + std::to_string(c.phoneId) + ")");
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST(CBoothTile, DatabaseFailuresShowTheirBoxesAndKeepTheTileUsable) {
    TestDatabase db;
    SeedBooths(db);
    CDBOper oper(db.Param(), NoServiceStart);
    CBoothTile tile;
    tile.SetPhone(7, 2, "O'Brien 1", "话机");
    // Load once while the tables exist, so the tile holds a balance of 50 and two tickets before
    // the failure.
    ASSERT_EQ(tile.LoadPrepaid(oper), 1);
    ASSERT_EQ(tile.LoadUnpaidTickets(oper), 2);

    ASSERT_TRUE(db.Exec("drop table tbl_ticket; drop table tbl_pay_record"));
    MessageRecorder messages;
    EXPECT_EQ(tile.LoadUnpaidTickets(oper), -1);
    EXPECT_EQ(tile.LoadPrepaid(oper), -1);
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"error:获取话单失败", "error:获取预存款失败!"}));
    // A failed ticket load clears the count and charge rather than keeping the old two tickets.
    EXPECT_EQ(tile.TicketCount(), 0);
    EXPECT_EQ(tile.TotalChargeText(), "0");
    EXPECT_EQ(tile.PrechargeText(), "50") << "the balance held stays on show";
    tile.Show(oper);
    EXPECT_EQ(tile.Color(), kClTeal);
}

TEST(CBoothTile, ColourRemembersWhatItReplaced) {
    CBoothTile tile;
    EXPECT_EQ(tile.Color(), kClTeal);
    EXPECT_EQ(tile.ColorClass(), 5);
    // Red, then lime twice: the repeated lime must not overwrite the saved red.
    tile.SetTileColor(kClRed);
    tile.SetTileColor(kClLime);
    tile.SetTileColor(kClLime);  // every running second sets it again
    EXPECT_EQ(tile.ColorClass(), 6);
    tile.RestoreTileColor();
    EXPECT_EQ(tile.Color(), kClRed) << "the lime of a running call must not hide the unpaid tickets";
    EXPECT_EQ(tile.ColorClass(), 8);
    tile.SetTileColor(kClInfoBk);
    EXPECT_EQ(tile.ColorClass(), 7);
    // A colour outside the known ones falls into class 5, the same class as teal.
    EXPECT_EQ(ColorClassOf(0x123456), 5);
}

TEST(CBoothTile, ActiveCallFields) {
    CBoothTile tile;
    CallTicket ticket;
    std::snprintf(ticket.called, sizeof ticket.called, "%s", "01088886666");
    std::snprintf(ticket.address, sizeof ticket.address, "%s", "北京");
    // 3725 s is 1 h 2 min 5 s, shown as 01:02:05; the fee 1260.4 and the rate 30 are divided by
    // 100 and shown as 12.6 and 0.3.
    ticket.time_span = 3725;
    ticket.total_fee = 1260.4;
    ticket.rate = 30;
    const ActiveCallText text = tile.ActiveCall(ticket);
    EXPECT_EQ(text.precharge, "0");
    EXPECT_EQ(text.charge, "12.6");
    EXPECT_EQ(text.callee, "01088886666");
    EXPECT_EQ(text.timelong, "01:02:05");
    EXPECT_EQ(text.address, "北京");
    EXPECT_EQ(text.rate, "0.3");
}

}  // namespace
