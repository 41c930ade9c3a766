/*
 * Drives the discount and service fee dialogs against a test database. Each test seeds
 * tbl_param_code, opens a dialog with a rights code, types or clicks, then checks the field, the
 * dialog's visibility, the recorded messages and the stored param_value. RT001 may save, while
 * RT002 is refused by both dialogs.
 */
#include "cashier/ui/tdlgdiscount.h"
#include "cashier/ui/tdlgservicefee.h"
#include "testsupport/ui/findcontrol.h"

#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using storetest::TestDatabase;
using Strings = std::vector<std::string>;

namespace {

int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

class ParamDialogs : public ::testing::Test {
protected:
    // Reads the param_value of one code, for example to show that a refused save left the row
    // unchanged.
    std::string Stored(const char* code) {
        return db_.Scalar(std::string("select param_value from tbl_param_code where param_code='") + code +
                          "'");
    }

    TestDatabase db_;
    // Declared after db_, because members are built in declaration order and the operator object
    // needs the database's parameters.
    CDBOper oper_{db_.Param(), NoServiceStart};
    // Records each shown message as "kind:text", in order.
    MessageRecorder messages_;
};

TEST_F(ParamDialogs, DiscountShowsTheStoredValueAndClosesOnlyWhenSaved) {
    {
        // This first dialog lives in its own scope and is built before any DT001 row exists.
        TdlgDiscount dialog(oper_, "RT001");
        EXPECT_EQ(dialog.windowTitle(), "优惠设置");
        EXPECT_EQ(Control<QLineEdit>(dialog, "edtDiscount")->text(), "100") << "no row: no discount";
    }
    ASSERT_TRUE(db_.Exec("insert into tbl_param_code values('DT001','优惠折扣!','90')"));
    TdlgDiscount dialog(oper_, "RT001");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = Control<QLineEdit>(dialog, "edtDiscount");
    EXPECT_EQ(Control<QLabel>(dialog, "bsSkinStdLblDisctRate")->buddy(), edit);
    EXPECT_EQ(edit->text(), "90");

    edit->clear();
    // Mode 0 drops 'x' and '.', so "1x0.1" types 101, which is outside the 0 to 100 range.
    QTest::keyClicks(edit, "1x0.1");
    EXPECT_EQ(edit->text(), "101") << "only digits reach the field";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(messages_.shown, Strings{"info:优惠折扣范围在[0~100]之间!"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Stored("DT001"), "90");

    // A write the database refuses: the design's error, and the dialog stays open.
    ASSERT_TRUE(
        db_.Exec("create trigger refuse before update on tbl_param_code for each row "
                 "signal sqlstate '45000' set message_text='refused'"));
    edit->setText("80");
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_EQ(messages_.shown.back(), "error:修改优惠折扣失败!");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Stored("DT001"), "90");
    ASSERT_TRUE(db_.Exec("drop trigger refuse"));

    // An empty field returns without adding a message.
    edit->setText("");
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()) << "an empty field saves nothing";
    edit->setText("0");
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("DT001"), "0");
    // Only the range message and the failed write were shown; the empty and the accepted saves
    // added none.
    EXPECT_EQ(messages_.shown.size(), 2u);
}

TEST_F(ParamDialogs, ServiceFeeIsTypedInYuanAndStoredInFen) {
    ASSERT_TRUE(db_.Exec("insert into tbl_param_code values('SF001','通话手续费','50')"));
    TdlgServiceFee dialog(oper_, "RT001");
    EXPECT_EQ(dialog.windowTitle(), "手续费设置");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = Control<QLineEdit>(dialog, "edtServiceCharge");
    EXPECT_EQ(Control<QLabel>(dialog, "bsSkinStdLblServerFee")->buddy(), edit);
    // The stored 50 shows as 0.50.
    EXPECT_EQ(edit->text(), "0.50");

    // setText bypasses the key filter, so the invalid text reaches the core's parser.
    edit->setText("abc");
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_EQ(messages_.shown, Strings{"info:手续费输入为非法浮点数,请重新输入!"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Stored("SF001"), "50");

    edit->clear();
    QTest::keyClicks(edit, "1.5");
    // Keypad Enter saves like Return: 1.5 is stored as 150 and shown back as 1.50.
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(edit->text(), "1.50");
    EXPECT_EQ(Stored("SF001"), "150");
}

// RT002 is refused by both dialogs before anything is written, so the table still holds neither
// code.
TEST_F(ParamDialogs, TheCashierProfileCannotSaveEither) {
    TdlgDiscount discount(oper_, "RT002");
    discount.show();
    Control<QLineEdit>(discount, "edtDiscount")->setText("0");
    QTest::mouseClick(Control<QPushButton>(discount, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_TRUE(discount.isVisible());
    TdlgServiceFee fee(oper_, "RT002");
    fee.show();
    Control<QLineEdit>(fee, "edtServiceCharge")->setText("0");
    QTest::mouseClick(Control<QPushButton>(fee, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_TRUE(fee.isVisible());
    EXPECT_EQ(messages_.shown,
              (Strings{"info:当前操作员没有修改优惠折扣的权限!", "info:当前操作员没有修改手续费的权限!"}));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_code in ('DT001','SF001')"), "0");
}

}  // namespace
