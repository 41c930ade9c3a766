// The settlement window of 收费管理 (Ctrl+M), the phone typed into it: the cash owed is filled in
// however the phone is entered, and a phone whose figures could not be read is read again.
#include "shell/ui/tests/shelltestsupport.h"

#include <QLabel>
#include <QTableWidget>

using Strings = std::vector<std::string>;

namespace {

class ChargeWindowFromTheMenu : public ShellTest {
protected:
    // The window Ctrl+M opens, active, with the phone field focused.
    TFrmChargeMgr* Open() {
        // Shortcuts reach the active window only.
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        QTest::keyClick(window_.get(), Qt::Key_M, Qt::ControlModifier);
        TFrmChargeMgr* charge = window_->ChargeWindow();
        EXPECT_NE(charge, nullptr) << "Ctrl+M opened no settlement window";
        if (charge == nullptr) return nullptr;
        // A dialog shares its parent's activation: it is active once the application says so.
        charge->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([charge] { return QApplication::activeWindow() == charge; }));
        EXPECT_TRUE(Control<QLineEdit>(*charge, "edtPortID")->hasFocus());
        return charge;
    }

    // Types the phone as the cashier does, replacing what the field held, and ends with key.
    static void TypePhone(TFrmChargeMgr& charge, const QString& phone, Qt::Key key) {
        auto* field = Control<QLineEdit>(charge, "edtPortID");
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, phone);
        QTest::keyClick(field, key);
    }
};

TEST_F(ChargeWindowFromTheMenu, EnterAndTabBothFillInTheCashOwed) {
    LogIn("ipdb", "ipdb-pw");
    // Phones 1 and 2 owe one ticket each and have nothing prepaid.
    struct Case {
        Qt::Key key;
        const char* phone;
        const char* csn;
        const char* owed;
        const char* focused;  // where the cashier goes on
        const char* paid;     // actual_fee cash_pay refoundment
    };
    const Case cases[] = {{Qt::Key_Return, "1", "11", "2.30", "edtCurrent", "230 230 0"},
                          {Qt::Key_Tab, "2", "12", "0.50", "btnComplete", "50 50 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused);
        MessageRecorder messages;
        QPointer<TFrmChargeMgr> charge = Open();
        ASSERT_NE(charge, nullptr);
        TypePhone(*charge, c.phone, c.key);
        ASSERT_NE(Control<QTableWidget>(*charge, "sgTicket")->item(0, 6), nullptr);
        EXPECT_EQ(Control<QTableWidget>(*charge, "sgTicket")->item(0, 6)->text(), c.csn);
        EXPECT_EQ(Control<QLabel>(*charge, "lblTotal")->text(), c.owed);
        EXPECT_EQ(Control<QLineEdit>(*charge, "edtCurrent")->text(), c.owed) << "实收现金 filled in";
        EXPECT_EQ(Control<QLineEdit>(*charge, "edtReturn")->text(), "0.00");
        EXPECT_EQ(QApplication::focusWidget(), charge->findChild<QWidget*>(c.focused));

        QTest::mouseClick(Control<QPushButton>(*charge, "btnComplete"), Qt::LeftButton);
        EXPECT_TRUE(charge->Settled());
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(db_.Scalar("select concat(actual_fee,' ',cash_pay,' ',refoundment) from tbl_pay_record "
                             "where phone_id=" +
                             std::string(c.phone)),
                  c.paid);
        charge->close();
        ASSERT_TRUE(WaitFor([&] { return charge == nullptr; }));
    }
}

TEST_F(ChargeWindowFromTheMenu, APhoneWhoseFiguresFailedIsReadAgainWhenTypedAgain) {
    LogIn("ipdb", "ipdb-pw");
    MessageRecorder messages;
    QPointer<TFrmChargeMgr> charge = Open();
    ASSERT_NE(charge, nullptr);
    auto* grid = Control<QTableWidget>(*charge, "sgTicket");

    // The shop's parameters cannot be read: the phone's figures are not made.
    ASSERT_TRUE(db_.Exec("rename table tbl_param_code to tbl_param_code_away"));
    TypePhone(*charge, "1", Qt::Key_Tab);
    EXPECT_EQ(messages.shown, (Strings{"error:获取优惠折扣失败!"}));
    EXPECT_EQ(grid->item(0, 6), nullptr);
    EXPECT_FALSE(Control<QPushButton>(*charge, "btnComplete")->isEnabled());

    // Back again: the same phone typed again is read.
    ASSERT_TRUE(db_.Exec("rename table tbl_param_code_away to tbl_param_code"));
    messages.shown.clear();
    TypePhone(*charge, "1", Qt::Key_Tab);
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_NE(grid->item(0, 6), nullptr) << "the booth's tickets are listed";
    EXPECT_EQ(grid->item(0, 6)->text(), "11");
    EXPECT_EQ(Control<QLineEdit>(*charge, "edtCurrent")->text(), "2.30");
    EXPECT_TRUE(Control<QPushButton>(*charge, "btnComplete")->isEnabled());
    charge->close();
}

}  // namespace
