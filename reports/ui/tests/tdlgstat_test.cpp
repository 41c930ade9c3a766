/*
 * Tests the income dialog TdlgStat for operator zhang against three seeded payment records, two of
 * them zhang's. SetUp seeds tbl_pay_record, and Period sets dates from May 1st to May 3rd. The
 * tests query through bsSkinBtnOK, read the list and the total label, and print through
 * PreviewRecorder. They also check that the phone field keeps only digits, that the history window
 * opens with the dialog's period and phone, and how refused and failing queries leave the dialog.
 */
#include "reports/ui/tdlgstat.h"
#include "reports/ui/tests/reportsuitest.h"
#include "reports/ui/tfrmhisticket.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

using Strings = std::vector<std::string>;

namespace {

class IncomeDialog : public ReportsUiTest {
protected:
    void SetUp() override {
        ReportsUiTest::SetUp();
        // Fees are stored in cents: 1250 shows as 12.50, and zhang's two records add up to 1480,
        // shown as 14.80. The li record must never be listed.
        ASSERT_TRUE(
            db_.Exec("insert tbl_pay_record(user_csn,user_id,phone_id,actual_fee,oper_date,oper_mode) values"
                     "('zhang2024050100001','zhang',3,1250,'2024-05-01 08:00:00','CZ006'),"
                     "('zhang2024050100002','zhang',4,230,'2024-05-02 00:00:00','CZ006'),"
                     "('li2024050100001','li',3,777,'2024-05-01 10:00:00','CZ006')"));
    }
    // Sets only the two date edits; the time edits keep whatever the dialog or the test gives
    // them.
    void Period(TdlgStat& dialog) {
        Control<QDateEdit>(dialog, "edtSDate")->setDate(QDate(2024, 5, 1));
        // Up to the midnight that opens May 3rd: the record made at the first second of May 2nd
        // belongs to May 2nd.
        Control<QDateEdit>(dialog, "edtEDate")->setDate(QDate(2024, 5, 3));
    }
};

TEST_F(IncomeDialog, ListsTheOperatorsIncomeAndPrintsIt) {
    TdlgStat dialog(oper_, "zhang");
    EXPECT_EQ(dialog.windowTitle(), "营盘");
    // The dialog opens on today, with the phone field disabled until its checkbox is ticked.
    EXPECT_EQ(Control<QDateEdit>(dialog, "edtSDate")->date(), QDate::currentDate());
    EXPECT_FALSE(Control<QLineEdit>(dialog, "edtPhoneID")->isEnabled());
    PreviewRecorder previews;
    // Printing before any query records no preview.
    dialog.btnPrintClick();
    EXPECT_TRUE(previews.shown.empty()) << "nothing listed, nothing printed";

    Period(dialog);
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    auto* list = Control<QTreeWidget>(dialog, "lvPayRecord");
    // Only zhang's two records are listed, in time order, with the fee in column 2 and the time in
    // column 3.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "zhang2024050100001");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "12.50");
    EXPECT_EQ(list->topLevelItem(1)->text(3), "2024-05-02 00:00:00");
    EXPECT_EQ(Control<QLabel>(dialog, "lblMoney")->text(), "14.80");

    // The print button records a preview, not a direct print, titled with the dialog's report
    // name.
    QTest::mouseClick(Control<QPushButton>(dialog, "btnPrint"), Qt::LeftButton);
    ASSERT_EQ(previews.shown.size(), 1u);
    EXPECT_FALSE(previews.shown[0].print);
    EXPECT_EQ(previews.shown[0].title, "收入统计");
    ASSERT_EQ(previews.shown[0].content.pages.size(), 1u);

    // Digits only in the phone filter.
    QTest::mouseClick(Control<QCheckBox>(dialog, "RBPhoneID"), Qt::LeftButton);
    auto* phone = Control<QLineEdit>(dialog, "edtPhoneID");
    phone->clear();
    // Each typed key passes through the validator on its own, so only the digits 4, 1 and 1
    // remain.
    QTest::keyClicks(phone, "4' or '1'='1");
    EXPECT_EQ(phone->text(), "411");
    phone->setText("4");
    // Phone 4 matches only the 230-cent record, so the total becomes 2.30.
    dialog.bsSkinBtnOKClick();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(Control<QLabel>(dialog, "lblMoney")->text(), "2.30");
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(IncomeDialog, OpensTheHistoryForThePeriodAndPhone) {
    TdlgStat dialog(oper_, "zhang");
    Period(dialog);
    Control<QTimeEdit>(dialog, "edtSTime")->setTime(QTime(8, 30));
    Control<QCheckBox>(dialog, "RBPhoneID")->setChecked(true);
    Control<QLineEdit>(dialog, "edtPhoneID")->setText("3");
    bool seen = false;
    // bsSkinBtnHisTicketClick runs the history window modally. The check is queued on the event
    // loop so it runs once that window is the active modal widget, and accepting it lets the call
    // return.
    QTimer::singleShot(0, [&] {
        auto* history = qobject_cast<TFrmHisTicket*>(QApplication::activeModalWidget());
        ASSERT_NE(history, nullptr);
        seen = true;
        EXPECT_EQ(Control<QDateEdit>(*history, "bsSkinDateEdStartDate")->date(), QDate(2024, 5, 1));
        EXPECT_EQ(Control<QTimeEdit>(*history, "bsSkinTimeEdStartTime")->time(), QTime(8, 30));
        EXPECT_EQ(Control<QDateEdit>(*history, "bsSkinDateEdEndDate")->date(), QDate(2024, 5, 3));
        EXPECT_TRUE(Control<QCheckBox>(*history, "RBPhoneID")->isChecked());
        EXPECT_EQ(Control<QLineEdit>(*history, "edtPhoneID")->text(), "3");
        history->accept();
    });
    dialog.bsSkinBtnHisTicketClick();
    // seen proves that the queued check actually ran.
    EXPECT_TRUE(seen);
}

TEST_F(IncomeDialog, AReversedPeriodIsRefusedAndAFailingQueryShowsNoIncome) {
    TdlgStat dialog(oper_, "zhang");
    Period(dialog);
    dialog.bsSkinBtnOKClick();
    // A start on May 4th is after the May 3rd end, so the query is refused.
    Control<QDateEdit>(dialog, "edtSDate")->setDate(QDate(2024, 5, 4));
    dialog.bsSkinBtnOKClick();
    EXPECT_EQ(messages_.shown, Strings{"info:开始时间不能大于结束时间!"});
    // The refused query leaves the earlier result in the list.
    EXPECT_EQ(Control<QTreeWidget>(dialog, "lvPayRecord")->topLevelItemCount(), 2) << "the list stays";
    Period(dialog);
    // Dropping the table makes the next query fail. The list is then emptied and the total
    // blanked, not set to zero.
    ASSERT_TRUE(db_.Exec("drop table tbl_pay_record"));
    dialog.bsSkinBtnOKClick();
    EXPECT_EQ(messages_.shown.back(), "error:查询收入失败!");
    EXPECT_EQ(Control<QTreeWidget>(dialog, "lvPayRecord")->topLevelItemCount(), 0);
    EXPECT_EQ(Control<QLabel>(dialog, "lblMoney")->text(), "");
}

}  // namespace
