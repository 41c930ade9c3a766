// The settlement window of 收费管理 (Ctrl+M), the phone typed into it: the cash owed is filled in
// however the phone is entered, and a phone whose figures could not be read is read again. A
// booth in a call is asked about alike by 缴纳话费 and a tile's one-click 缴费, and locked as
// 系统参数 say, also in a window that was open when they changed.
#include "shell/ui/tests/shelltestsupport.h"

#include "monitor/ui/tfrmport.h"

#include <QCheckBox>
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

    // Sets 收费完成自动锁定话机 in 系统参数, reached from the menu, and saves.
    void SetAutoLockInTheSystemParameters(bool on) {
        WhenModal([on](QWidget* dialog) {
            Control<QCheckBox>(*dialog, "cbAutoLock")->setChecked(on);
            QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
        });
        window_->Action("mnuSysDataSet")->trigger();
        EXPECT_EQ(window_->IsAutoLock(), on);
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

// Answers 是 to the off-hook question.
class AnswersYes : public MessageRecorder {
public:
    int YesNoCancel(const std::string& text) override {
        MessageRecorder::YesNoCancel(text);
        return kAnswerYes;
    }
};

TEST_F(ChargeWindowFromTheMenu, BothCompletionsAskAboutABoothInACallAndLockAsTheSystemParametersSay) {
    ASSERT_TRUE(db_.Exec(
        "insert tbl_ticket(eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,stime_span,"
        "counter,total_fee,pay_flag,rate) values('BOX-A',2,13,'02155556666',6,'2026-12-01 09:20:00',"
        "'2026-12-01 09:21:00',60,'00:01:00',1,50,'0',50)"));
    LogIn("ipdb", "ipdb-pw");
    for (int phone : {1, 2, 3})
        monitor_->states[phone] = PortState{1, '1', "PORTUNLOCK_OFFHOOK.bmp", "摘机", "开锁"};
    const std::string question =
        "question:该话机正在通话中,关闭话机继续收费选择[是],不关闭话机继续收费选择[否],停止收费选择[取消]!";
    TFrmPortMgr& ports = *window_->PortMgr();
    auto click = [&](int phone, const char* button) {
        QTest::mouseClick(ports.TileOf(phone)->findChild<QPushButton*>(button), Qt::LeftButton);
    };
    auto unpaid = [&](int port) {
        return db_.Scalar("select count(*) from tbl_ticket where port_no=" + std::to_string(port));
    };
    AnswersYes messages;

    // Phone 1 in 收费管理's window and phone 2 in its tile's window, both open while the shop does
    // not lock after a settlement.
    QPointer<TFrmChargeMgr> typed = Open();
    ASSERT_NE(typed, nullptr);
    TypePhone(*typed, "1", Qt::Key_Tab);
    click(2, "BtnDetail");
    QPointer<TFrmChargeMgr> tiles = ports.TileOf(2)->ChargeWindow();
    ASSERT_NE(tiles, nullptr);
    ASSERT_TRUE(tiles->isVisible());

    // One click on phone 3's tile: asked, 是, settled, and no lock.
    click(3, "BtnCharge");
    EXPECT_EQ(messages.shown, Strings{question});
    EXPECT_EQ(unpaid(2), "0");
    EXPECT_TRUE(monitor_->calls.empty());

    // From now on the shop locks: both open windows lock after 是, the typed one by 缴纳话费, the
    // tile's by the tile's one click.
    SetAutoLockInTheSystemParameters(true);
    messages.shown.clear();
    QTest::mouseClick(Control<QPushButton>(*typed, "btnComplete"), Qt::LeftButton);
    EXPECT_EQ(messages.shown, Strings{question});
    EXPECT_EQ(unpaid(0), "0");
    EXPECT_EQ(monitor_->calls, Strings{"port BOX-A 0 close"});
    messages.shown.clear();
    click(2, "BtnCharge");
    EXPECT_EQ(messages.shown, Strings{question});
    EXPECT_EQ(unpaid(1), "0");
    EXPECT_EQ(monitor_->calls, (Strings{"port BOX-A 0 close", "port BOX-A 1 close"}));
    typed->close();
    tiles->close();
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
