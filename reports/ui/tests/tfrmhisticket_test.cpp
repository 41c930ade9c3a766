/*
 * Tests TFrmHisTicket, the history ticket window, against two booth phones and four history
 * tickets. SetUp maps phones 3 and 4 to their eia_name and port. It seeds tickets 1, 2 and 4 on
 * phone 3's booth and ticket 3 on phone 4's. Column reads one grid column as text. The tests set
 * the period, phone and call-type filters, query, and compare the grid, the three totals and
 * Grid().
 */
#include "reports/ui/tests/reportsuitest.h"
#include "reports/ui/tfrmhisticket.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

using Strings = std::vector<std::string>;

namespace {

class HistoryWindow : public ReportsUiTest {
protected:
    void SetUp() override {
        ReportsUiTest::SetUp();
        // Ticket 4 starts at 10:00 on May 1st, inside the first query's 08:00–12:00 window, but
        // ends on May 5th after 360000 seconds. It is listed only by the wider period used later.
        ASSERT_TRUE(db_.Exec(
            "insert tbl_phone(phone_id,eia_name,port_no) values(3,'B1',2),(4,'B2',2);"
            "insert tbl_ticket_hist(eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,"
            "stime_span,counter,total_fee,pay_flag,call_type,rate) values"
            "('B1',2,1,'02087654321',1,'2024-05-01 08:00:00','2024-05-01 "
            "08:03:37',217,'00:03:37',4,240,'1','TH002',60),"
            "('B1',2,2,'013800138000',0,'2024-05-01 09:00:00','2024-05-01 "
            "09:00:51',51,'00:00:51',1,30,'1','TH005',30),"
            "('B2',2,3,'0104',1,'2024-05-01 10:00:00','2024-05-01 "
            "10:01:00',60,'00:01:00',1,30,'1','TH002',30),"
            "('B1',2,4,'0105',1,'2024-05-01 10:00:00','2024-05-05 "
            "14:00:00',360000,'100:00:00',1,30,'1','TH002',30);"));
    }
    // Cells without an item read as empty strings, so every row gives one entry per grid row.
    static QStringList Column(QTableWidget* grid, int column) {
        QStringList texts;
        for (int r = 0; r < grid->rowCount(); ++r)
            texts << (grid->item(r, column) ? grid->item(r, column)->text() : "");
        return texts;
    }
};

TEST_F(HistoryWindow, OpensOnTodayAndListsTheBoothsTicketsWithTotals) {
    TFrmHisTicket window(oper_);
    EXPECT_EQ(window.windowTitle(), "历史话单");
    EXPECT_EQ(Control<QDateEdit>(window, "bsSkinDateEdStartDate")->date(), QDate::currentDate());
    // The end date defaults to tomorrow and the start time to midnight, so a fresh window covers a
    // full day.
    EXPECT_EQ(Control<QDateEdit>(window, "bsSkinDateEdEndDate")->date(), QDate::currentDate().addDays(1));
    EXPECT_EQ(Control<QTimeEdit>(window, "bsSkinTimeEdStartTime")->time().toString("HH:mm:ss"), "00:00:00");
    auto* types = Control<QComboBox>(window, "cbCallType");
    EXPECT_FALSE(types->isEnabled());
    // Ten call-type names are loaded into the disabled combo box.
    EXPECT_EQ(types->count(), 10);
    auto* phone = Control<QLineEdit>(window, "edtPhoneID");
    EXPECT_FALSE(phone->isEnabled());

    window.SetPeriod(QDate(2024, 5, 1), "08:00:00", QDate(2024, 5, 1), "12:00:00");
    auto* grid = Control<QTableWidget>(window, "sgTicket");
    window.bsSkinBtnQryClick();
    // Column 6 holds the csn. With no phone filter, the three tickets ending inside the window are
    // listed.
    EXPECT_EQ(Column(grid, 6), (QStringList{"1", "2", "3"}));

    QTest::mouseClick(Control<QCheckBox>(window, "RBPhoneID"), Qt::LeftButton);
    EXPECT_TRUE(phone->isEnabled());
    // Digits only: the letters and the quote never reach the field.
    QTest::keyClicks(phone, "3' or 1");
    EXPECT_EQ(phone->text(), "31");
    phone->setText("3");
    QTest::mouseClick(Control<QPushButton>(window, "bsSkinBtnQry"), Qt::LeftButton);
    // Phone 3 leaves tickets 1 and 2. A valid_flag of 1 shows 有效 and 0 shows 无效, and fees of 240
    // and 30 show as 2.4 and 0.3.
    EXPECT_EQ(Column(grid, 6), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(grid, 0), (QStringList{"有效", "无效"}));
    EXPECT_EQ(Column(grid, 4), (QStringList{"2.4", "0.3"}));
    // Totals: 240+30 gives 2.70; 217+51 = 268 seconds gives 00:04:28; counters 4+1 give 5.
    EXPECT_EQ(Control<QLabel>(window, "lblTotalMoney")->text(), "2.70");
    EXPECT_EQ(Control<QLabel>(window, "lblTotalTimelong")->text(), "00:04:28");
    EXPECT_EQ(Control<QLabel>(window, "lblTotalCounter")->text(), "5");
    EXPECT_EQ(window.Grid().rows.size(), 2u);

    // A hundred hours and more keep every hour.
    window.SetPeriod(QDate(2024, 5, 1), "00:00:00", QDate(2024, 5, 6), "00:00:00");
    window.bsSkinBtnQryClick();
    EXPECT_EQ(Control<QLabel>(window, "lblTotalTimelong")->text(), "100:04:28");

    QTest::mouseClick(Control<QCheckBox>(window, "RBCallType"), Qt::LeftButton);
    // With the phone filter still on phone 3, the 本地手机 type leaves only ticket 2.
    types->setCurrentText("本地手机");
    window.bsSkinBtnQryClick();
    EXPECT_EQ(Column(grid, 6), QStringList{"2"});
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(HistoryWindow, RefusesAnEmptyPhoneAndShowsAFailingQueryWithoutFigures) {
    TFrmHisTicket window(oper_);
    window.SetPeriod(QDate(2024, 5, 1), "08:00:00", QDate(2024, 5, 1), "12:00:00");
    // With the phone filter on and an empty phone, the query is refused with a prompt.
    window.SetPhoneFilter(true, "");
    window.bsSkinBtnQryClick();
    EXPECT_EQ(messages_.shown, Strings{"info:请输入话机编号"});

    // An unknown phone is a successful empty query, so the totals show 0.00 rather than blank.
    window.SetPhoneFilter(true, "99");
    window.bsSkinBtnQryClick();
    EXPECT_EQ(window.Grid().rows.size(), 0u);
    EXPECT_EQ(Control<QLabel>(window, "lblTotalMoney")->text(), "0.00");

    window.SetPhoneFilter(false, "");
    window.bsSkinBtnQryClick();
    ASSERT_EQ(window.Grid().rows.size(), 3u);
    // Once the table is gone the query fails; the grid empties and the totals go blank.
    ASSERT_TRUE(db_.Exec("drop table tbl_ticket_hist"));
    messages_.shown.clear();
    window.bsSkinBtnQryClick();
    EXPECT_EQ(messages_.shown, Strings{"error:查询历史话单失败!"});
    EXPECT_EQ(window.Grid().rows.size(), 0u);
    EXPECT_EQ(Control<QLabel>(window, "lblTotalMoney")->text(), "");
}

}  // namespace
