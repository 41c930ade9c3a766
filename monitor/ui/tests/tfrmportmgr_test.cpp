/*
 * Exercises the port monitor window end to end, with a real test database and a fake monitoring
 * core built through the factory the window is given. The fixture seeds tickets and prepaid
 * records and then shows the window. Each test feeds the window core events (port states, active
 * calls, ended tickets, prepaid reports, warnings) or user input on the per-phone tiles. It then
 * checks tile texts, colours and hints, the commands the fake core recorded, database rows and any
 * messages shown. Tests that settle or deposit also insert the phone row and set a current
 * operator, clearing the operator at the end.
 */
#include "monitor/ui/tfrmportmgr.h"

#include "cashier/ui/tfrmchargemgr.h"
#include "monitor/ui/tests/fakeportmonitor.h"
#include "monitor/ui/tfrmport.h"
#include "store/cdboper.h"
#include "store/tdatamodulemgr.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using storetest::TestDatabase;

namespace {

// Service-start callback for CDBOper. The test database must answer, so any call is reported as a
// failure.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// A port monitor window over a fake core with three phones on box "O'Brien 1": phone 7 (port 2)
// with two unpaid tickets and a balance, phone 8 (port 3) and phone 9 (port 4) without.
class PortMgrWindow : public ::testing::Test {
protected:
    // Tickets 1 and 2 on port 2 are unpaid ('0') and ticket 3 is paid and must not count. So phone
    // 7 shows 2 tickets, 1234+251=1485 (14.85) and 61+30=91 seconds. The tile's balance of 50
    // comes from the 5000 row of 'a'; the CZ006 row of 'b' does not add to it.
    void SetUp() override {
        ASSERT_TRUE(
            db_.Exec("insert into tbl_ticket "
                     "(eia_name,port_no,csn,called,start_time,time_span,counter,total_fee,pay_flag) "
                     "values ('O''Brien 1',2,1,'010','2024-05-01 10:00:00',61,2,1234,'0'),"
                     "('O''Brien 1',2,2,'020','2024-05-01 11:00:00',30,1,251,'0'),"
                     "('O''Brien 1',2,3,'030','2024-05-01 12:00:00',999,9,77700,'1')"));
        ASSERT_TRUE(
            db_.Exec("insert into tbl_pay_record (user_csn,phone_id,imprest_fee,oper_mode) values "
                     "('a',7,5000,'CZ002'),('b',7,999,'CZ006')"));
        // Connected is asserted so that a failed connection stops the fixture before a window is
        // built on it.
        oper_ = std::make_unique<CDBOper>(db_.Param(), NoServiceStart);
        ASSERT_TRUE(oper_->Connected());
        // The window calls this with its own view. The fake core goes to the window through the
        // returned unique_ptr, and only a raw pointer stays in fake_. The phones are listed out of
        // id order on purpose, and phone 8 alone starts with a known state.
        auto make = [this](CMonitorView& view) {
            auto core = std::make_unique<FakePortMonitor>(view);
            core->phones = {{9, "O'Brien 1", 4, ""}, {7, "O'Brien 1", 2, ""}, {8, "O'Brien 1", 3, ""}};
            core->states[8] = {2, '2', "PORTLOCK_ONHOOK.bmp", "挂机", "闭锁", false};
            fake_ = core.get();
            return core;
        };
        // The last argument must let the window find the state bitmaps named in port states; a
        // test below checks one loaded.
        window_ = std::make_unique<TFrmPortMgr>(*oper_, make, K4200_TEST_PICTURES);
        window_->resize(700, 500);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Tiles are found by the object name FrmPort plus the phone id. A missing tile is a non-fatal
    // failure and yields null, so callers assert before using it.
    TFrmPort* Tile(int phoneId) {
        auto* tile = window_->findChild<TFrmPort*>(QString("FrmPort%1").arg(phoneId));
        EXPECT_NE(tile, nullptr) << "no tile of phone " << phoneId;
        return tile;
    }
    // Depending on the field, a tile figure sits in a line edit or a label, so both are tried in
    // that order.
    static QString Text(TFrmPort* tile, const char* name) {
        if (auto* edit = tile->findChild<QLineEdit*>(name)) return edit->text();
        if (auto* label = tile->findChild<QLabel*>(name)) return label->text();
        ADD_FAILURE() << "no control " << name;
        return {};
    }
    static QColor Colour(TFrmPort* tile) { return tile->palette().color(QPalette::Window); }

    // Members are destroyed in reverse order, so the window and its core go before the operator
    // and the database they use.
    MessageRecorder messages_;
    TestDatabase db_;
    std::unique_ptr<CDBOper> oper_;
    FakePortMonitor* fake_ = nullptr;
    std::unique_ptr<TFrmPortMgr> window_;
};

TEST_F(PortMgrWindow, TilesShowTheirFiguresHintAndColourWithoutOverlapping) {
    EXPECT_EQ(window_->windowTitle(), "营业管理");
    EXPECT_EQ(fake_->loads, 1);
    ASSERT_EQ(window_->Tiles().size(), 3u);
    // The core listed phone 9 first, yet the first tile must be phone 7.
    EXPECT_EQ(window_->Tiles()[0]->PhoneId(), 7) << "tiles go in phone id order";

    TFrmPort* seven = Tile(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->windowTitle(), "话机7");
    EXPECT_EQ(Text(seven, "LblPortID"), "(7)");
    EXPECT_EQ(Text(seven, "LblTicketNum"), "2");
    EXPECT_EQ(Text(seven, "EdTotalCharge"), "14.85");
    // 3 is the sum of the counter column of the two unpaid tickets (2+1), not the 91 seconds the
    // hint shows.
    EXPECT_EQ(Text(seven, "EdTotalTimelong"), "3");
    EXPECT_EQ(Text(seven, "EdPrecharge"), "50");
    EXPECT_EQ(Colour(seven), QColor(255, 0, 0)) << "unpaid tickets turn the tile red";
    // Phone 7 has no port state yet, so the state reads ?\?. The balance 5000 shows as 50.00.
    EXPECT_EQ(seven->toolTip(),
              "所属EIA:O'Brien 1\n端口位置:2\n状态:?\\?\n预存款(元):50.00\n可通话时间(分钟):0\n"
              "话单数目(条):2\n话费(元):14.85\n总时长(秒):91");
    EXPECT_EQ(seven->findChild<QLabel*>("imgPort")->toolTip(), seven->toolTip());

    TFrmPort* eight = Tile(8);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(Colour(eight), QColor(0, 128, 128)) << "a booth without unpaid tickets stays teal";
    EXPECT_EQ(Text(eight, "EdPrecharge"), "0");
    EXPECT_TRUE(eight->toolTip().contains("状态:挂机\\闭锁")) << eight->toolTip().toStdString();
    EXPECT_FALSE(eight->findChild<QLabel*>("imgPort")->pixmap().isNull())
        << "the state picture was not found";

    // Each tile must keep at least 280×143, and no two tiles may overlap.
    const std::vector<TFrmPort*>& tiles = window_->Tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_GE(tiles[i]->width(), 280);
        EXPECT_GE(tiles[i]->height(), 143);
        for (std::size_t j = i + 1; j < tiles.size(); ++j)
            EXPECT_FALSE(tiles[i]->geometry().intersects(tiles[j]->geometry())) << i << " overlaps " << j;
    }
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(PortMgrWindow, PhonesReloadedReplaceTheTiles) {
    QTest::mouseClick(Tile(7)->findChild<QLabel*>("imgPort"), Qt::LeftButton);
    ASSERT_NE(window_->SelectedTile(), nullptr);
    fake_->phones = {{8, "O'Brien 1", 3, ""}, {20, "B2", 0, ""}};
    // Rebuilds every tile from the core's new list. This drops the selection and the tile of phone
    // 7, which is no longer listed.
    window_->PhonesChanged();
    EXPECT_EQ(window_->SelectedTile(), nullptr);
    ASSERT_EQ(window_->Tiles().size(), 2u);
    EXPECT_EQ(window_->findChild<TFrmPort*>("FrmPort7"), nullptr) << "the removed phone keeps its tile";
    ASSERT_NE(Tile(20), nullptr);
    // Phone 8 is still listed, so its state is still shown, while the new phone 20 has none and
    // shows ?\?.
    EXPECT_TRUE(Tile(8)->toolTip().contains("状态:挂机\\闭锁")) << "the port state known to the core is lost";
    EXPECT_TRUE(Tile(20)->toolTip().contains("状态:?\\?"));
    // The narrowed window puts the two tiles one above the other.
    window_->resize(320, 500);
    // Lets the resize and relayout run before positions are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->Tiles()[0]->x(), window_->Tiles()[1]->x());
    EXPECT_FALSE(window_->Tiles()[0]->geometry().intersects(window_->Tiles()[1]->geometry()));
}

TEST_F(PortMgrWindow, CallsAndTicketsChangeTheTile) {
    TFrmPort* nine = Tile(9);
    ASSERT_NE(nine, nullptr);
    // A reported port state replaces the state part of the hint.
    window_->PortStateChanged(9, {1, '1', "PORTUNLOCK_OFFHOOK.bmp", "摘机", "开锁", false});
    EXPECT_TRUE(nine->toolTip().contains("状态:摘机\\开锁"));

    CallTicket call;
    std::snprintf(call.called, sizeof call.called, "%s", "01088886666");
    std::snprintf(call.address, sizeof call.address, "%s", "北京");
    call.port_no = 4;
    call.time_span = 75;
    call.total_fee = 60;
    call.rate = 30;
    // An active call turns the tile green. Time span 75 shows as 00:01:15, fee 60 as 0.6 and rate
    // 30 as 0.3.
    window_->ActiveCall(9, call);
    EXPECT_EQ(Colour(nine), QColor(0, 255, 0));
    EXPECT_EQ(Text(nine, "EdCallee"), "01088886666");
    EXPECT_EQ(Text(nine, "EdAddress"), "北京");
    EXPECT_EQ(Text(nine, "EdTimelong"), "00:01:15");
    EXPECT_EQ(Text(nine, "EdCharge"), "0.6");
    EXPECT_EQ(Text(nine, "EdRate"), "0.3");

    // The call ends and is stored: the tile turns red and counts it.
    ASSERT_TRUE(
        db_.Exec("insert into tbl_ticket "
                 "(eia_name,port_no,csn,called,start_time,time_span,counter,total_fee,pay_flag) "
                 "values ('O''Brien 1',4,9,'01088886666','2024-05-01 13:00:00',80,2,60,'0')"));
    call.time_span = 80;
    QSignalSpy shown(window_.get(), &TFrmPortMgr::ticketShown);
    window_->TicketEnded(9, call);
    // One ended call on a known tile emits ticketShown exactly once, with the phone id as its
    // first argument.
    EXPECT_EQ(shown.count(), 1) << "the charge sound rings once";
    EXPECT_EQ(shown.value(0).value(0).toInt(), 9);
    // Phone 99 has no tile, so no signal is emitted.
    window_->TicketEnded(99, call);
    EXPECT_EQ(shown.count(), 1) << "no tile, nothing shown";
    EXPECT_EQ(Colour(nine), QColor(255, 0, 0));
    // The count and total come from the one unpaid row in the database, while the call time shows
    // the ticket's final 80 seconds.
    EXPECT_EQ(Text(nine, "LblTicketNum"), "1");
    EXPECT_EQ(Text(nine, "EdTotalCharge"), "0.6");
    EXPECT_EQ(Text(nine, "EdTimelong"), "00:01:20");
    EXPECT_TRUE(nine->toolTip().contains("话单数目(条):1"));

    // Settled elsewhere: the core says the unpaid tickets changed.
    ASSERT_TRUE(db_.Exec("update tbl_ticket set pay_flag='1' where port_no=4"));
    // The tile re-reads its unpaid tickets only when told. After the update, none are left.
    window_->UnpaidChanged(9);
    EXPECT_EQ(Text(nine, "LblTicketNum"), "0");
}

TEST_F(PortMgrWindow, PictureDoubleClickTogglesTheLockAndTheMenuLocksTheSelectedTile) {
    window_->PortStateChanged(8, {2, '2', "PORTLOCK_ONHOOK.bmp", "挂机", "闭锁", false});
    window_->PortStateChanged(9, {2, '1', "PORTUNLOCK_ONHOOK.bmp", "挂机", "开锁", false});
    QTest::mouseDClick(Tile(8)->findChild<QLabel*>("imgPort"), Qt::LeftButton);
    QTest::mouseDClick(Tile(9)->findChild<QLabel*>("imgPort"), Qt::LeftButton);
    // Phone 8, shown as 闭锁, gets the open command and phone 9, shown as 开锁, gets close. Each
    // command carries its box and port (3 and 4).
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"port O'Brien 1 3 open", "port O'Brien 1 4 close"}));

    // Pressing a picture selects its tile; the one selected before gets its colour back.
    TFrmPort* seven = Tile(7);
    QTest::mouseClick(seven->findChild<QLabel*>("imgPort"), Qt::LeftButton);
    EXPECT_EQ(window_->SelectedTile(), seven);
    // A selected tile shows the light colour 0xFFFFE1 instead of its state colour.
    EXPECT_EQ(Colour(seven), QColor(0xFF, 0xFF, 0xE1));
    TFrmPort* nine = Tile(9);
    QTest::mousePress(nine->findChild<QLabel*>("imgPort"), Qt::RightButton);
    EXPECT_EQ(window_->SelectedTile(), nine);
    // Once deselected, phone 7 goes back to red because it still has unpaid tickets.
    EXPECT_EQ(Colour(seven), QColor(255, 0, 0));
    // Tiles have their own menus under the same name, so only direct children of the window are
    // searched.
    auto* menu = window_->findChild<QMenu*>("pmPort", Qt::FindDirectChildrenOnly);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible()) << "the right button opens the port menu";
    // Closes the popup before its actions are triggered directly.
    menu->hide();
    fake_->calls.clear();
    // The window's menu acts on the selected tile, phone 9 on port 4.
    window_->findChild<QAction*>("pmnuPortCloseLock")->trigger();
    window_->findChild<QAction*>("pmnuPortOpenLock")->trigger();
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"port O'Brien 1 4 close", "port O'Brien 1 4 open"}));
    EXPECT_TRUE(window_->findChild<QAction*>("pmnuChargeMgr")->isEnabled());

    // A click on the free area ends the selection.
    auto* area = window_->findChild<QScrollArea*>("sbPort");
    // A point 3 pixels inside the bottom-right corner of the scroll content lies on no tile. Phone
    // 9 then drops back to teal, having no unpaid tickets.
    QTest::mouseClick(area->widget(), Qt::LeftButton, {},
                      QPoint(area->widget()->width() - 3, area->widget()->height() - 3));
    EXPECT_EQ(window_->SelectedTile(), nullptr);
    EXPECT_EQ(Colour(nine), QColor(0, 128, 128));
}

TEST_F(PortMgrWindow, PrepaidWindowOpensForTheTileAndTheTileShowsTheNewBalance) {
    // Depositing needs the phone row and a current operator; both are set here.
    ASSERT_TRUE(db_.Exec("insert into tbl_phone (phone_id,eia_name,port_no) values (7,'O''Brien 1',2)"));
    DataModuleMgr().CurOperID = "op";
    struct Run {
        QString amount;
        bool fromWindowMenu;
        QString shown;
        QString tileShows;
    };
    // Each deposit adds to the balance the window shows. 10 on 50.00 gives 60, then 0.5 on 60.00
    // gives 60.5, and in the database 5000+1000+50=6050.
    const Run runs[] = {{"10", false, "预存款管理 7 50.00", "60"},
                        {"0.5", true, "预存款管理 7 60.00", "60.5"}};
    for (const Run& run : runs) {
        QString shown;
        // The prepaid window is modal, so trigger blocks. This zero-time timer runs inside its
        // event loop, reads the window, deposits and rejects, which lets trigger return.
        QTimer::singleShot(0, [&shown, &run] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr) << "no modal prepaid window";
            shown = window->windowTitle() + " " + window->findChild<QLineEdit*>("edtPortID")->text() + " " +
                    window->findChild<QLineEdit*>("edtBalance")->text();
            window->findChild<QLineEdit*>("edtMoney")->setText(run.amount);
            QTest::mouseClick(window->findChild<QPushButton*>("bsSkinBtnAddPreCharge"), Qt::LeftButton);
            window->reject();
        });
        if (run.fromWindowMenu) {
            QTest::mouseClick(Tile(7)->findChild<QLabel*>("imgPort"), Qt::LeftButton);
            // The window's own port menu, not one of the tiles' menus of the same name.
            window_->findChild<QMenu*>("pmPort", Qt::FindDirectChildrenOnly)
                ->findChild<QAction*>("pmnuPreChargeMgr")
                ->trigger();
        } else {
            Tile(7)->findChild<QAction*>("pmnuPreChargeMgr")->trigger();
        }
        EXPECT_EQ(shown, run.shown);
        EXPECT_EQ(Text(Tile(7), "EdPrecharge"), run.tileShows) << "the tile reads its balance again";
    }
    EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record where user_csn='a'"), "6050");
    // Each deposit sends one open command for the booth's port 2.
    EXPECT_EQ(fake_->calls, (std::vector<std::string>(2, "port O'Brien 1 2 open")));
    EXPECT_TRUE(messages_.shown.empty());
    // Clears the operator so no other test starts with one set.
    DataModuleMgr().ClearOperator();
}

TEST_F(PortMgrWindow, SettlementFromTheTileAndATicketEndingMeanwhileKeepsTheTileRed) {
    ASSERT_TRUE(db_.Exec("insert into tbl_phone (phone_id,eia_name,port_no) values (7,'O''Brien 1',2)"));
    DataModuleMgr().CurOperID = "op";
    // The detail button opens a charge window that the tile keeps a pointer to.
    QTest::mouseClick(Tile(7)->findChild<QPushButton*>("BtnDetail"), Qt::LeftButton);
    TFrmChargeMgr* charge = Tile(7)->ChargeWindow();
    ASSERT_NE(charge, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(charge));
    EXPECT_EQ(charge->findChild<QLabel*>("lblTotal")->text(), "14.85");
    // 35.15 to return is the 50.00 deposit less the 14.85 owed.
    EXPECT_EQ(charge->findChild<QLineEdit*>("edtReturn")->text(), "35.15");
    QTest::mouseClick(charge->findChild<QPushButton*>("btnComplete"), Qt::LeftButton);
    // Completing the settlement rewrites the deposit row as CZ006 with the fee and the refund in
    // cents. It also moves both tickets into the history table.
    EXPECT_EQ(db_.Scalar("select concat(oper_mode,' ',total_fee,' ',refoundment) from tbl_pay_record "
                         "where user_csn='a'"),
              "CZ006 1485 3515");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist where user_csn='a'"), "2");
    EXPECT_EQ(Text(Tile(7), "LblTicketNum"), "0");
    EXPECT_EQ(Colour(Tile(7)), QColor(0, 128, 128));

    // A call ends while the window is still open: the window lists it.
    ASSERT_TRUE(
        db_.Exec("insert into tbl_ticket (eia_name,port_no,csn,called,start_time,total_fee,pay_flag) "
                 "values ('O''Brien 1',2,4,'040','2024-05-02 10:00:00',300,'0')"));
    // An ended call while the charge window is open makes the window list the new 300 fee as 3.00.
    window_->TicketEnded(7, CallTicket{});
    EXPECT_EQ(charge->findChild<QLabel*>("lblCallFee")->text(), "3.00");
    charge->close();
    // The tile drops its pointer to the charge window only some time after close, so the test
    // waits for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Tile(7)->ChargeWindow() == nullptr; }, 5000));
    EXPECT_EQ(Text(Tile(7), "LblTicketNum"), "1");
    // The ticket stored meanwhile is unpaid, so the tile ends red with one ticket.
    EXPECT_EQ(Colour(Tile(7)), QColor(255, 0, 0));
    EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front();
    DataModuleMgr().ClearOperator();
}

TEST_F(PortMgrWindow, OneClickSettlesOnlyWhenEveryFigureCouldBeMade) {
    ASSERT_TRUE(
        db_.Exec("insert into tbl_phone (phone_id,eia_name,port_no) values (7,'O''Brien 1',2);"
                 "insert into tbl_param_code (param_code,param_name,param_value) values "
                 "('DT001','折扣','nine')"));
    DataModuleMgr().CurOperID = "op";
    QTest::mouseClick(Tile(7)->findChild<QPushButton*>("BtnCharge"), Qt::LeftButton);
    // Because the discount failed, nothing is settled: the record keeps CZ002, both tickets stay
    // unpaid, and one error message is shown.
    EXPECT_EQ(db_.Scalar("select oper_mode from tbl_pay_record where user_csn='a'"), "CZ002");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket where pay_flag='0'"), "2");
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"error:获取优惠折扣失败!"}));

    ASSERT_TRUE(db_.Exec("update tbl_param_code set param_value='90' where param_code='DT001'"));
    QTest::mouseClick(Tile(7)->findChild<QPushButton*>("BtnCharge"), Qt::LeftButton);
    // At 90, 1485 gives 1336.5, recorded as 1337. The refund is 5000-1337=3663.
    EXPECT_EQ(db_.Scalar("select concat(oper_mode,' ',actual_fee,' ',refoundment) from tbl_pay_record "
                         "where user_csn='a'"),
              "CZ006 1337 3663");
    // The one-click settlement opens no charge window.
    EXPECT_EQ(Tile(7)->ChargeWindow(), nullptr);
    EXPECT_EQ(Text(Tile(7), "LblTicketNum"), "0");
    DataModuleMgr().ClearOperator();
}

TEST_F(PortMgrWindow, PhonesReloadedWhileThePrepaidWindowIsOpenTakeNothingWithThem) {
    ASSERT_TRUE(db_.Exec("insert into tbl_phone (phone_id,eia_name,port_no) values (7,'O''Brien 1',2)"));
    bool deposited = false;
    QTimer::singleShot(0, [this, &deposited] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr) << "no modal prepaid window";
        // The tile that opened the window goes.
        window_->PhonesChanged();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->findChild<QLineEdit*>("edtMoney")->setText("1");
        QTest::mouseClick(window->findChild<QPushButton*>("bsSkinBtnAddPreCharge"), Qt::LeftButton);
        deposited = true;
        window->reject();
    });
    Tile(7)->findChild<QAction*>("pmnuPreChargeMgr")->trigger();
    EXPECT_TRUE(deposited);
    // The deposit still lands, 5000+100=5100, even though its tile was gone.
    EXPECT_EQ(db_.Scalar("select imprest_fee from tbl_pay_record where user_csn='a'"), "5100");
}

TEST_F(PortMgrWindow, ASettlementWindowClosedAfterItsTileWentIsDestroyed) {
    ASSERT_TRUE(db_.Exec("insert into tbl_phone (phone_id,eia_name,port_no) values (7,'O''Brien 1',2)"));
    QTest::mouseClick(Tile(7)->findChild<QPushButton*>("BtnDetail"), Qt::LeftButton);
    const QPointer<TFrmChargeMgr> charge = Tile(7)->ChargeWindow();
    ASSERT_FALSE(charge.isNull());
    window_->PhonesChanged();
    // Runs the deferred deletes now, so the test can check that deleting the tile does not take
    // the charge window with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(charge.isNull()) << "the window the cashier works in stays";
    charge->close();
    // QPointer becomes null once the closed window is destroyed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return charge.isNull(); }, 5000));
}

TEST_F(PortMgrWindow, WarningsNewestFirstAndClearedFromTheirMenu) {
    auto* warnings = window_->findChild<QComboBox*>("cbWarning");
    ASSERT_NE(warnings, nullptr);
    EXPECT_EQ(window_->findChild<QLabel*>("lblWarning")->buddy(), warnings);
    fake_->Warning("B1处于离线状态,请检查!", true);
    fake_->Warning("话机7闭锁失败", true);
    // The newest warning goes to index 0 and becomes current.
    ASSERT_EQ(warnings->count(), 2);
    EXPECT_EQ(warnings->itemText(0), "话机7闭锁失败");
    EXPECT_EQ(warnings->itemText(1), "B1处于离线状态,请检查!");
    EXPECT_EQ(warnings->currentIndex(), 0);

    auto* clear = window_->findChild<QAction*>("mnuDelAllWarn");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "清除所有告警(&D)");
    // Clearing empties both the combo box and the fake core's warning list.
    clear->trigger();
    EXPECT_EQ(warnings->count(), 0);
    EXPECT_TRUE(fake_->warnings.empty());
}

// A call on booth 9's deposit as the prepaid guard reports it each second: minutes left, the last
// minute flashing, then the lock and why.
TEST_F(PortMgrWindow, ACallOnADepositShowsItsMinutesFlashesAtTheEndAndSaysWhyItWasLocked) {
    TFrmPort* nine = Tile(9);
    ASSERT_NE(nine, nullptr);
    auto* tmWarn = nine->findChild<QTimer*>("tmWarn");
    ASSERT_NE(tmWarn, nullptr);
    // The warning timer beats once a second while the last minute flashes.
    EXPECT_EQ(tmWarn->interval(), 1000);
    EXPECT_EQ(Text(nine, "LblCallable"), "") << "a booth without a deposit shows nothing";
    CallTicket call;
    call.port_no = 4;
    call.time_span = 10;
    window_->ActiveCall(9, call);

    struct Step {
        PrepaidCall guard;
        const char* line;
        bool flashing;
    };
    // Remaining seconds round up to whole minutes: 110 gives 2, and both 60 and 1 give 1. The last
    // entry is an unguarded report and clears the line and the flashing.
    const Step steps[] = {
        {{true, 110, false, false}, "可通话时间(分钟):2", false},
        {{true, 60, true, false}, "可通话时间(分钟):1", true},
        {{true, 1, true, false}, "可通话时间(分钟):1", true},
        {{true, 0, true, true}, "预存款已用完,已闭锁", false},
        {{}, "", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        window_->PrepaidChanged(9, step.guard);
        EXPECT_EQ(Text(nine, "LblCallable"), step.line);
        EXPECT_EQ(tmWarn->isActive(), step.flashing);
        if (step.guard.guarded && !step.guard.locked) {
            // The hint repeats the minutes as a line of its own while guarded and not locked.
            EXPECT_TRUE(nine->toolTip().contains(QString("\n") + step.line + "\n")) << "the hint says it too";
        }
        if (step.flashing) {
            // Each beat of the warning timer turns a red tile teal and any other red.
            const QColor before = Colour(nine);
            // Emits timeout directly instead of waiting a second, so each beat can be checked at
            // once.
            ASSERT_TRUE(QMetaObject::invokeMethod(tmWarn, "timeout", Qt::DirectConnection));
            EXPECT_NE(Colour(nine), before);
            EXPECT_TRUE(Colour(nine) == QColor(255, 0, 0) || Colour(nine) == QColor(0, 128, 128));
        }
        if (step.guard.locked) {
            // A locked booth stays red, and the flashing has stopped.
            EXPECT_EQ(Colour(nine), QColor(255, 0, 0));
        }
    }
}

TEST_F(PortMgrWindow, TimersDriveTheCore) {
    struct Timer {
        const char* name;
        int interval;
    };
    // The message, call and box-connect timers run at 100 ms, 1 s and 10 s from the start.
    for (const Timer& t : {Timer{"tmMsg", 100}, Timer{"tmCall", 1000}, Timer{"tmEIAConnect", 10000}}) {
        auto* timer = window_->findChild<QTimer*>(t.name);
        ASSERT_NE(timer, nullptr) << t.name;
        EXPECT_EQ(timer->interval(), t.interval) << t.name;
        EXPECT_TRUE(timer->isActive()) << t.name;
    }
    // The core must see both draining and ticking from the two faster timers.
    EXPECT_TRUE(QTest::qWaitFor([this] { return fake_->drains > 0 && fake_->ticks > 0; }, 10000));
    // Shortens the connect timer so that a search happens within the wait.
    window_->findChild<QTimer*>("tmEIAConnect")->setInterval(10);
    EXPECT_TRUE(QTest::qWaitFor([this] { return fake_->searches > 0; }, 10000));
}

}  // namespace
