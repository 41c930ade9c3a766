/*
 * Checks the log manager window against rows inserted straight into tbl_sys_log: the default
 * operator filter and date range, a query for one operator, a query for all, and the refusal of a
 * start date after the end date.
 */
#include "admin/ui/tdlglogmgr.h"
#include "testsupport/ui/findcontrol.h"

#include "admin/tests/admintestsupport.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using Strings = std::vector<std::string>;

namespace {

class LogWindow : public AdminDbTest {};

TEST_F(LogWindow, ListsTheChosenPeriodAndOperator) {
    AddOperator("cash", "c", "RT002");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd");
    // One row is at one second past midnight of tomorrow, and one memo holds a doubled quote,
    // which is SQL for a single quote.
    ASSERT_TRUE(db_.Exec(
        ("insert tbl_sys_log values('" + today + " 09:00:00','cash','CZ006','O''Brien paid'),('" + today +
         " 08:00:00','ipdb','CM007','backup'),('" + tomorrow + " 00:00:01','ipdb','CM007','tomorrow')")
            .toStdString()));
    MessageRecorder messages;
    TdlgLogMgr window(oper_, "cash");
    EXPECT_EQ(window.windowTitle(), "日志管理");
    auto* operators = Control<QComboBox>(window, "cbOper");
    // "all" comes first, then the two operators.
    ASSERT_EQ(operators->count(), 3);
    EXPECT_EQ(operators->itemText(0), "all");
    EXPECT_EQ(operators->currentText(), "cash");
    EXPECT_EQ(Control<QDateEdit>(window, "dtStart")->date(), QDate::currentDate());
    EXPECT_EQ(Control<QDateEdit>(window, "dtEnd")->date(), QDate::currentDate().addDays(1));

    auto* list = Control<QTreeWidget>(window, "lvLog");
    window.btnQueryClick();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "O'Brien paid");
    // Column 3 shows the text for the operation code, not the code.
    EXPECT_EQ(list->topLevelItem(0)->text(3), "缴纳话费");

    operators->setCurrentIndex(0);
    QTest::mouseClick(Control<QPushButton>(window, "btnQuery"), Qt::LeftButton);
    // The default end date is tomorrow, yet its 00:00:01 row is left out, so the range stops at
    // the end date's midnight.
    ASSERT_EQ(list->topLevelItemCount(), 2) << "today only";
    // The list runs by time, so the 08:00 row comes first.
    EXPECT_EQ(list->topLevelItem(0)->text(2), "backup");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "cash");

    Control<QDateEdit>(window, "dtStart")->setDate(QDate::currentDate().addDays(2));
    window.btnQueryClick();
    EXPECT_EQ(messages.shown, Strings{"info:开始时间不能大于结束时间!"});
    // After the refusal the list keeps the previous results.
    EXPECT_EQ(list->topLevelItemCount(), 2);
}

}  // namespace
