/*
 * Drives the rate multiplier dialog against a test database. A letter typed into the value field
 * is dropped, and an out-of-range value entered with Return shows an info message and leaves the
 * dialog open. An accepted value closes the dialog and is stored as the MT001 parameter.
 */
#include "tariffset/ui/tdlgmultiple.h"

#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using storetest::TestDatabase;
using Strings = std::vector<std::string>;

namespace {

// Passed to CDBOper as its service-start callback; it returns 0 and does nothing else.
int NoServiceStart(std::string*) {
    return 0;
}

TEST(RateMultiplierDialog, EnterSavesAndABadValueKeepsTheDialogOpen) {
    TestDatabase db;
    CDBOper oper(db.Param(), NoServiceStart);
    MessageRecorder messages;
    TdlgMultiple dialog(oper, "RT001");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "费率浮动设置");
    auto* edit = dialog.findChild<QLineEdit*>("edtValue");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "100");

    edit->clear();
    QTest::keyClicks(edit, "1x00001");
    // The key filter drops the x, so the other keys give 100001, one above the top of the allowed
    // range.
    EXPECT_EQ(edit->text(), "100001");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(messages.shown, Strings{"info:费率浮动值范围在[0~100000]之间!"});
    EXPECT_TRUE(dialog.isVisible());

    edit->setText("150");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(db.Scalar("select param_value from tbl_param_code where param_code='MT001'"), "150");
}

}  // namespace
