/*
 * Drives the lock dialog against a seeded test database and a recording lock target, picking items
 * in its combo boxes by object name and pressing its buttons as a user would. Each case builds a
 * fresh dialog and fills its operation and box lists. It may change the database while the dialog
 * is open, then checks the commands the target recorded, how the dialog ended and that no message
 * was shown.
 */
#include "tfrmlockmgr.h"
#include "findcontrol.h"

#include "cdboper.h"
#include "dbtestsupport.h"
#include "messagerecorder.h"
#include "recordinglocktarget.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using storetest::TestDatabase;
using Strings = std::vector<std::string>;

namespace {

// Given to CDBOper as its service-start callback. The test database is expected to answer, so any
// call is recorded as a failure.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// Box B1 with phones 11 and 12, box B2 with phone 13.
void SeedBoxes(TestDatabase& db) {
    // Both boxes have rows because the cases below pick B1 and B2 by name.
    ASSERT_TRUE(db.Exec("insert into tbl_eia_info (eia_name,port_num) values ('B1',16),('B2',16)"));
    ASSERT_TRUE(db.Exec(
        "insert into tbl_phone (phone_id,eia_name,port_no) values (11,'B1',0),(12,'B1',1),(13,'B2',7)"));
}

// Picks an item by its visible text, not its index. A missing item fails through ASSERT_GE, which
// returns only from this helper, so the caller carries on.
void Choose(QWidget& window, const char* comboName, const QString& text) {
    auto* combo = Control<QComboBox>(window, comboName);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " not in " << comboName;
    combo->setCurrentIndex(index);
}

TEST(TFrmLockMgr, ChoicesSendTheirCommandAndClose) {
    TestDatabase db;
    SeedBoxes(db);
    CDBOper oper(db.Param(), NoServiceStart);
    struct Case {
        const char* operation;
        const char* box;
        const char* phone;  // nullptr: the list as the box left it
        Strings calls;
        const char* meanwhile = nullptr;  // a change made while the dialog is open
    };
    // Each row leads to one exact command string. The open operation on all gives one whole-system
    // command, a box with phone all gives a box command, and a phone gives its box and port; for
    // example, phone 11 seeded on B1 port 0 gives port B1 0 close.
    const Case cases[] = {
        {"开锁", "all", nullptr, {"all open"}},
        {"闭锁", "B1", "all", {"eia B1 close"}},
        {"闭锁", "B1", "11", {"port B1 0 close"}},
        {"闭锁", "B2", "13", {"port B2 7 close"}},
        // The phone moved to another box meanwhile: its own box and port are locked.
        {"开锁",
         "B1",
         "12",
         {"port B2 5 open"},
         "update tbl_phone set eia_name='B2',port_no=5 where phone_id=12"},
        // Removed meanwhile: nothing is sent, and the dialog closes without a word.
        {"闭锁", "B2", "12", {}, "delete from tbl_phone where phone_id=12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + "/" + c.box + "/" + (c.phone ? c.phone : "-"));
        MessageRecorder messages;
        RecordingLockTarget target;
        TFrmLockMgr dialog(oper, target);
        EXPECT_EQ(dialog.windowTitle(), "端口管理");
        // Both lists must report 2 entries before showing, since the choices below depend on them
        // being filled.
        ASSERT_EQ(dialog.InitOperType(), 2);
        ASSERT_EQ(dialog.InitEIAName(), 2);
        dialog.show();
        Choose(dialog, "cbOperType", c.operation);
        Choose(dialog, "bsSkinComboBoxEIA", c.box);
        if (c.phone != nullptr) Choose(dialog, "bsSkinComboBoxPort", c.phone);
        // The change lands after the phone was chosen and before OK, so the dialog must read the
        // phone's box and port when confirming. Phone 12, chosen under B1, goes out as B2 port 5,
        // and a deleted phone sends nothing.
        if (c.meanwhile != nullptr) {
            ASSERT_TRUE(db.Exec(c.meanwhile));
        }
        QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
        EXPECT_EQ(target.calls, c.calls);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        // Every case, the deleted phone included, must close without showing any message.
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST(TFrmLockMgr, ListsFollowTheBoxAndOkWithoutOperationOnlyAsks) {
    TestDatabase db;
    SeedBoxes(db);
    CDBOper oper(db.Param(), NoServiceStart);
    MessageRecorder messages;
    RecordingLockTarget target;
    TFrmLockMgr dialog(oper, target);
    dialog.InitOperType();
    dialog.InitEIAName();
    dialog.show();
    // Waiting for the window to be exposed lets the focus checks below hold.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    auto* boxes = Control<QComboBox>(dialog, "bsSkinComboBoxEIA");
    auto* phones = Control<QComboBox>(dialog, "bsSkinComboBoxPort");
    EXPECT_EQ(Control<QLabel>(dialog, "bsSkinStdLblOperType")->buddy(),
              Control<QComboBox>(dialog, "cbOperType"));
    EXPECT_EQ(Control<QLabel>(dialog, "bsSkinStdLblEIAName")->buddy(), boxes);
    EXPECT_EQ(Control<QLabel>(dialog, "bsSkinStdLblPort")->buddy(), phones);
    // The phone list follows the box. It is empty under all, and B2 fills it with all plus its one
    // phone, 13.
    EXPECT_EQ(boxes->currentText(), "all");
    EXPECT_EQ(phones->count(), 0);
    Choose(dialog, "bsSkinComboBoxEIA", "B2");
    ASSERT_EQ(phones->count(), 2);
    EXPECT_EQ(phones->itemText(0), "all");
    EXPECT_EQ(phones->itemText(1), "13");
    Choose(dialog, "bsSkinComboBoxEIA", "all");
    EXPECT_EQ(phones->count(), 0);

    // The main window preselects the booth of the selected tile.
    dialog.SelectBooth("B2", 13);
    EXPECT_EQ(boxes->currentText(), "B2");
    EXPECT_EQ(phones->currentText(), "13");

    // Enter in the operation list moves on to the box list.
    auto* operations = Control<QComboBox>(dialog, "cbOperType");
    operations->setFocus();
    // Return on the operation list must move focus on to the box list rather than confirm the
    // dialog.
    QTest::keyClick(operations, Qt::Key_Return);
    EXPECT_TRUE(boxes->hasFocus());

    // No operation has been chosen yet, so OK shows one info message and sends nothing. The dialog
    // stays open with focus back on the operation list.
    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    EXPECT_EQ(messages.shown, (Strings{"info:请先选择操作类型!"}));
    EXPECT_TRUE(target.calls.empty());
    EXPECT_TRUE(dialog.isVisible()) << "the dialog waits for an operation";
    EXPECT_TRUE(operations->hasFocus());

    QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnExit"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(target.calls.empty());
}

}  // namespace
