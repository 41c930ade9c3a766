// The lock manager as 营收管理 → 端口管理 opens it: its lists filled, the booth selected in the port
// monitor chosen, and the command it sends to the port monitor.
#include "shell/ui/tests/shelltestsupport.h"

#include "monitor/ui/tfrmport.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>

using Strings = std::vector<std::string>;

namespace {

Strings Items(QComboBox* combo) {
    Strings items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
}

void Choose(QWidget& dialog, const char* comboName, const QString& text) {
    auto* combo = Control<QComboBox>(dialog, comboName);
    const int index = combo->findText(text);
    EXPECT_GE(index, 0) << text.toStdString() << " not in " << comboName;
    combo->setCurrentIndex(index);
}

class LockManager : public ShellTest {
protected:
    // Opens the dialog from its menu entry and runs act in it; the dialog is closed afterwards if
    // act left it open. The dialog's result, or -1 when it never opened.
    int FromMenu(const std::function<void(QDialog&)>& act) {
        int result = -1;
        WhenModal([&result, act](QWidget* modal) {
            EXPECT_EQ(modal->objectName(), "FrmLockMgr");
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (dialog == nullptr) return;
            // Keys go to the focused control of the active window.
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }));
            act(*dialog);
            if (dialog->isVisible()) dialog->reject();
            result = dialog->result();
        });
        window_->Action("mnuPortMgr")->trigger();
        return result;
    }

    void PressTile(int phoneId) {
        TFrmPort* tile = window_->PortMgr()->TileOf(phoneId);
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(Control<QLabel>(*tile, "imgPort"), Qt::LeftButton);
    }
};

TEST_F(LockManager, OpenedOnTheSelectedBoothItLocksThatBooth) {
    ASSERT_TRUE(db_.Exec("insert tbl_eia_info(eia_name,comm_no,port_num) values('BOX-B',2,8)"));
    ASSERT_TRUE(db_.Exec("insert tbl_phone(phone_id,eia_name,port_no,phone_num) values(4,'BOX-B',7,'8004')"));
    LogIn("ipdb", "ipdb-pw");
    MessageRecorder messages;
    PressTile(2);

    const int result = FromMenu([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "端口管理");
        auto* operations = Control<QComboBox>(dialog, "cbOperType");
        auto* boxes = Control<QComboBox>(dialog, "bsSkinComboBoxEIA");
        auto* phones = Control<QComboBox>(dialog, "bsSkinComboBoxPort");
        EXPECT_EQ(Items(operations), (Strings{"开锁", "闭锁"}));
        EXPECT_EQ(operations->currentIndex(), -1) << "no operation chosen for the cashier";
        EXPECT_EQ(Items(boxes), (Strings{"all", "BOX-A", "BOX-B"}));
        EXPECT_EQ(boxes->currentText(), "BOX-A");
        EXPECT_EQ(Items(phones), (Strings{"all", "1", "2", "3"}));
        EXPECT_EQ(phones->currentText(), "2");
        EXPECT_EQ(Control<QLabel>(dialog, "bsSkinStdLblOperType")->buddy(), operations);
        EXPECT_EQ(Control<QLabel>(dialog, "bsSkinStdLblEIAName")->buddy(), boxes);
        EXPECT_EQ(Control<QLabel>(dialog, "bsSkinStdLblPort")->buddy(), phones);

        // Enter in the operation list moves on to the box list.
        operations->setFocus();
        QTest::keyClick(operations, Qt::Key_Return);
        EXPECT_TRUE(boxes->hasFocus());
        // Without an operation the dialog only asks for one.
        QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
        EXPECT_EQ(messages.shown, (Strings{"info:请先选择操作类型!"}));
        EXPECT_TRUE(monitor_->calls.empty());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(operations->hasFocus());

        Choose(dialog, "cbOperType", "闭锁");
        QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(monitor_->calls, (Strings{"port BOX-A 1 close"}));
}

TEST_F(LockManager, WithNoBoothSelectedTheLastBoxIsChosenAndTheListsFollowTheBox) {
    ASSERT_TRUE(db_.Exec("insert tbl_eia_info(eia_name,comm_no,port_num) values('BOX-B',2,8)"));
    ASSERT_TRUE(db_.Exec("insert tbl_phone(phone_id,eia_name,port_no,phone_num) values(4,'BOX-B',7,'8004')"));
    LogIn("ipdb", "ipdb-pw");
    MessageRecorder messages;

    // Nothing ever selected: every box, and no phone list.
    FromMenu([&](QDialog& dialog) {
        EXPECT_EQ(Control<QComboBox>(dialog, "bsSkinComboBoxEIA")->currentText(), "all");
        EXPECT_EQ(Control<QComboBox>(dialog, "bsSkinComboBoxPort")->count(), 0);
        QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnExit"), Qt::LeftButton);
    });

    // A tile selected, then the selection dropped: its box stays chosen, with every phone of it.
    PressTile(3);
    window_->PortMgr()->sbPortClick();
    const int result = FromMenu([&](QDialog& dialog) {
        auto* phones = Control<QComboBox>(dialog, "bsSkinComboBoxPort");
        EXPECT_EQ(Control<QComboBox>(dialog, "bsSkinComboBoxEIA")->currentText(), "BOX-A");
        EXPECT_EQ(phones->currentText(), "all");
        Choose(dialog, "bsSkinComboBoxEIA", "BOX-B");
        EXPECT_EQ(Items(phones), (Strings{"all", "4"}));
        Choose(dialog, "cbOperType", "开锁");
        QTest::mouseClick(Control<QPushButton>(dialog, "bsSkinBtnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(monitor_->calls, (Strings{"eia BOX-B open"}));
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
