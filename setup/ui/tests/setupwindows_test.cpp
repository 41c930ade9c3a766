// The setup windows driven as the owner drives them, against a real database and the real port
// monitor core.
#include "setup/ui/tdlgeiamgr.h"
#include "setup/ui/tdlgportmgr.h"
#include "setup/ui/tfrmaddporttoeia.h"
#include "testsupport/ui/findcontrol.h"

#include "monitor/cportmonitorbinding.h"
#include "monitor/tests/monitorrig.h"
#include "store/cdboper.h"
#include "testsupport/messagerecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using monitortest::MonitorRig;
using monitortest::RecordingView;
using storetest::Rows;
using storetest::TestDatabase;
using Strings = std::vector<std::string>;

namespace {

// Given to CDBOper as its service-start hook. It ignores the string and reports 0.
int NoServiceStart(std::string*) {
    return 0;
}

// Records each confirmation text as the base recorder does, but always answers yes. A delete that
// asks first therefore goes ahead, and the test can still check the recorded "confirm:" entry.
class Answering : public MessageRecorder {
public:
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return true;
    }
};

// Finds the push button by object name inside window and clicks it with a real mouse event, so the
// button's clicked signal fires as it does in use.
void Click(QWidget& window, const char* button) {
    QTest::mouseClick(Control<QPushButton>(window, button), Qt::LeftButton);
}

// The phone ids the monitor holds, in the order Phones() gives them, so a test can compare them
// with a plain vector.
std::vector<int> Tiles(const IPortMonitor& monitor) {
    std::vector<int> ids;
    for (const PhoneRow& phone : monitor.Phones()) ids.push_back(phone.phone_id);
    return ids;
}

class SetupWindows : public ::testing::Test {
protected:
    // Each test starts from one 8-port box, BOX-A, with phones 1 and 2 on ports 0 and 1.
    void SetUp() override {
        ASSERT_TRUE(
            db_.Exec("INSERT INTO tbl_eia_info VALUES ('BOX-A', 0, 8);"
                     "INSERT INTO tbl_phone VALUES (1,'BOX-A',0,'801'),(2,'BOX-A',1,'802')"));
        // InitData has to run after the inserts so the monitor starts out knowing both phones. The
        // tile lists checked below all begin from {1, 2}.
        ASSERT_TRUE(monitor_.InitData());
    }

    // Members are built in declaration order. rig_ reads db_, and monitor_ reads view_, db_ and
    // rig_, so this order must stay.
    TestDatabase db_;
    MonitorRig rig_{db_};
    RecordingView view_;
    CPortMonitorBinding monitor_{view_, db_.Param(), rig_.AgentOpts()};
    CDBOper oper_{db_.Param(), NoServiceStart};
    Answering messages_;
};

// BOX-B added as a 16-port box opens the batch dialog with count 16, first id 3 (after phones 1
// and 2) and first port 0. A count of 3 with first number 0755123 then gives phones 3, 4 and 5 on
// ports 0 to 2, with the number counting up by one for each phone.
TEST_F(SetupWindows, ANewBoxGoesOnToItsBatchOfPhonesAndThePhoneList) {
    TdlgEIAMgr boxes(oper_, monitor_, "RT001");
    boxes.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&boxes));
    EXPECT_EQ(boxes.windowTitle(), "EIA设置");
    auto* list = Control<QTreeWidget>(boxes, "lvEIA");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "8口EIA");
    EXPECT_TRUE(Control<QPushButton>(boxes, "btnAdd")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(boxes, "btnDelete")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(boxes, "edtEIANO")->isEnabled());

    Click(boxes, "btnAdd");
    auto* serial = Control<QLineEdit>(boxes, "edtEIANO");
    QTest::keyClicks(serial, "BOX-B");
    QTest::keyClick(serial, Qt::Key_Return);
    auto* type = Control<QComboBox>(boxes, "cbEIAType");
    EXPECT_TRUE(type->hasFocus()) << "Enter moves on to the type";
    type->setCurrentIndex(type->findText("16口EIA"));
    Click(boxes, "btnSave");
    EXPECT_EQ(messages_.shown, Strings{});
    EXPECT_EQ(db_.Query("select eia_name, port_num from tbl_eia_info order by eia_name"),
              (Rows{{"BOX-A", "8"}, {"BOX-B", "16"}}));
    EXPECT_EQ(monitor_.BoxCount(), 2);

    // The batch dialog is looked for among the box dialog's children, which is where the box
    // dialog puts it after a save.
    auto* batch = boxes.findChild<TFrmAddPortToEIA*>();
    ASSERT_NE(batch, nullptr) << "the batch opens for the new box";
    EXPECT_TRUE(batch->isVisible());
    EXPECT_EQ(Control<QLineEdit>(*batch, "edtPortNum")->text(), "16");
    EXPECT_EQ(Control<QLineEdit>(*batch, "edtPhoneID")->text(), "3");
    EXPECT_EQ(Control<QLineEdit>(*batch, "edtPortNo")->text(), "0");
    auto* count = Control<QLineEdit>(*batch, "edtPortNum");
    count->clear();
    // The key filter drops the letter, so only "3" reaches the count.
    QTest::keyClicks(count, "3x");
    EXPECT_EQ(count->text(), "3") << "only digits reach the count";
    QTest::keyClicks(Control<QLineEdit>(*batch, "edtPhoneNum"), "0755123");
    // Accepting the batch writes the three phones, adds their tiles and opens the phone dialog
    // under the box dialog.
    Click(*batch, "bsSkinBtnOK");
    EXPECT_EQ(
        db_.Query("select phone_id, port_no, phone_num from tbl_phone where eia_name='BOX-B' order by 1"),
        (Rows{{"3", "0", "0755123"}, {"4", "1", "0755124"}, {"5", "2", "0755125"}}));
    EXPECT_EQ(Tiles(monitor_), (std::vector<int>{1, 2, 3, 4, 5}));
    // Lets queued events run before the phone dialog is looked up and its list counted.
    QApplication::processEvents();

    auto* phones = boxes.findChild<TdlgPortMgr*>();
    ASSERT_NE(phones, nullptr) << "the phone list follows the batch";
    EXPECT_EQ(Control<QTreeWidget>(*phones, "lvPort")->topLevelItemCount(), 5);
}

// Port 8 on an 8-port box lies outside 0 to 7. Pressing Enter in the number field therefore shows
// the range message and puts the focus back on the port field. After the port is set to 7, a save
// adds a third row and tile 7.
TEST_F(SetupWindows, APhoneIsAddedChangedAndDeletedThroughThePhoneDialog) {
    TdlgPortMgr phones(oper_, monitor_, "RT001");
    phones.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&phones));
    EXPECT_EQ(phones.windowTitle(), "话机设置");
    auto* list = Control<QTreeWidget>(phones, "lvPort");
    ASSERT_EQ(list->topLevelItemCount(), 2);

    Click(phones, "btnAdd");
    auto* id = Control<QLineEdit>(phones, "edtPhoneID");
    EXPECT_TRUE(id->hasFocus());
    QTest::keyClicks(id, "7");
    QTest::keyClick(id, Qt::Key_Return);
    Control<QComboBox>(phones, "cbEIA")->setCurrentIndex(0);
    QTest::keyClicks(Control<QLineEdit>(phones, "edtPortNo"), "8");
    auto* number = Control<QLineEdit>(phones, "edtPhoneNum");
    QTest::keyClicks(number, "0101234567");
    // Enter in the last field attempts a save, which is why the range message appears here without
    // any click on the save button.
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(messages_.shown, Strings{"info:该EIA支持的端口位置范围为0~7"});
    EXPECT_TRUE(Control<QLineEdit>(phones, "edtPortNo")->hasFocus());

    Control<QLineEdit>(phones, "edtPortNo")->setText("7");
    Click(phones, "btnSave");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(3), "0101234567");
    EXPECT_EQ(Tiles(monitor_), (std::vector<int>{1, 2, 7}));
    EXPECT_TRUE(Control<QPushButton>(phones, "btnModify")->isEnabled());

    // Delete the first phone: chosen in the list, confirmed, gone with its tile.
    list->setCurrentItem(list->topLevelItem(0));
    // The row is chosen in code rather than by a click, so the click handler is called directly to
    // load that row into the fields. The id field then shows 1.
    phones.lvPortClick();
    EXPECT_EQ(id->text(), "1");
    // The Answering recorder confirms, so the delete goes through, and phone 1 leaves both the
    // table and the monitor.
    Click(phones, "btnDelete");
    EXPECT_EQ(messages_.shown.back(), "confirm:是否确认删除?");
    EXPECT_EQ(Tiles(monitor_), (std::vector<int>{2, 7}));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_phone"), "2");
}

}  // namespace
