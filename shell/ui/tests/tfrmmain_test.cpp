/*
 * Tests the main window as each operator right sees it. Owners and cashiers see different menu
 * entries, and an owner's entry triggered by a cashier is refused. The configuration tool is
 * offered at login, hidden shortcuts work, and the end-of-run marker is cleared only on a
 * confirmed exit. Settlement windows pass between booth tiles and the main window, money taken
 * after a handover is booked to the new operator, and CAppKeys handles the program keys. Visible
 * checks which of kEveryEntry's entries are shown, and ButtonLeft reads toolbar positions.
 */
#include "shell/ui/tests/shelltestsupport.h"

#include "common/settings.h"
#include "monitor/ui/tfrmport.h"
#include "shell/ui/cappkeys.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include <set>

using Strings = std::vector<std::string>;

namespace {

// Every entry an owner sees. Visible looks only at these names, so entries outside the list do not
// affect the set comparison.
const char* const kEveryEntry[] = {
    "mnuSystem",     "mnuDataSet",    "mnuBusiness",     "mnuHelpMgr",     "miSystem",     "mnuSysDataSet",
    "mnuHaveover",   "mnuLock",       "mnuModPasswd",    "mnuUserMgr",     "mnuLogMgr",    "mnuClose",
    "mnuServerFeeSet", "mnuDisctSet", "mnuPortMgr",      "mnuPreChargeMgr", "mnuChargeMgr", "mnuDelAllWarn",
    "mnuHelp",       "mnuAbout",      "btnExit",         "btnLock",        "btnPWD",       "btnUser",
    "btnLog",        "btnWarning",    "mmuChargeSet",    "mnuEIASet",      "mnuPortSet",   "mnuStat",
    "mnuReportMgr",  "mnuReportView", "mnuReportResultView", "mnuInstallRePort", "mnuPrintSet", "btnEIA",
    "btnPhone",      "mnuShiftReport", "mnuPriceQuote"};

std::set<std::string> Visible(const TFrmMain& window) {
    std::set<std::string> names;
    for (const char* name : kEveryEntry) {
        QAction* action = window.Action(name);
        EXPECT_NE(action, nullptr) << name;
        // A missing action is recorded as a failure and left out of the set.
        if (action != nullptr && action->isVisible()) names.insert(name);
    }
    return names;
}

int ButtonLeft(const TFrmMain& window, const char* name) {
    auto* button = window.findChild<QToolButton*>(name);
    EXPECT_NE(button, nullptr) << name;
    // -1 stands for a missing button, so the comparison fails instead of dereferencing null.
    return button != nullptr ? button->geometry().left() : -1;
}

class MainWindow : public ShellTest {};

TEST_F(MainWindow, EachProfileSeesItsEntriesAndTheWarningButtonMoves) {
    LogIn("ipdb", "ipdb-pw");
    EXPECT_EQ(window_->windowTitle(), "Zorva K4200 IP超市营业系统");
    std::set<std::string> full(std::begin(kEveryEntry), std::end(kEveryEntry));
    EXPECT_EQ(Visible(*window_), full);
    // The wait lets the toolbar finish its layout before geometry is read.
    QTest::qWait(20);
    const int userLeft = ButtonLeft(*window_, "btnUser");
    // The warning button's left edge equals the phone button's right edge.
    EXPECT_EQ(ButtonLeft(*window_, "btnWarning"),
              ButtonLeft(*window_, "btnPhone") + window_->findChild<QToolButton*>("btnPhone")->width())
        << "the warning button follows the phone button";
    EXPECT_TRUE(window_->findChild<QLabel*>("pnlUser")->text().startsWith("登录用户：ipdb"));

    // A cashier takes over.
    YesRecorder messages;
    // At a handover the shift report comes first, then the login for the new operator.
    DismissShiftReportThen([](QWidget* handover) { TypeLogin(handover, "cash", "cash-pw"); });
    window_->Action("mnuHaveover")->trigger();
    ASSERT_EQ(DataModuleMgr().CurOperID, "cash");
    EXPECT_EQ(messages.shown, Strings{"confirm:确定交班"});
    const std::set<std::string> restricted = {
        "mnuSystem",     "mnuBusiness",   "mnuHelpMgr",   "mnuHaveover",    "mnuLock",      "mnuModPasswd",
        "mnuClose",      "mnuPortMgr",    "mnuPreChargeMgr", "mnuChargeMgr", "mnuDelAllWarn", "mnuHelp",
        "mnuAbout",      "btnExit",       "btnLock",      "btnPWD",         "btnWarning",   "mnuStat",
        "mnuShiftReport", "mnuPriceQuote"};
    EXPECT_EQ(Visible(*window_), restricted);
    EXPECT_TRUE(window_->findChild<QLabel*>("pnlUser")->text().endsWith("cash"));
    QTest::qWait(20);
    // With the operator button hidden for a cashier, the warning button moves into its place.
    EXPECT_EQ(ButtonLeft(*window_, "btnWarning"), userLeft) << "where the operator button stood";

    // Hidden is not enough: an owner's entry reached anyway refuses the cashier.
    MessageRecorder refused;
    const char* const ownersOnly[] = {"miSystem",     "mnuSysDataSet", "mnuUserMgr",  "mnuLogMgr",
                                      "mnuDisctSet",  "mmuChargeSet",  "mnuEIASet",   "mnuPortSet",
                                      "mnuPrintSet",  "mnuDBBackup",   "mnuMultipleSet"};
    // Triggering an action directly gets past its hidden state. Each one must open no dialog and
    // show one refusal, so the refusals number exactly std::size(ownersOnly).
    for (const char* name : ownersOnly) {
        window_->Action(name)->trigger();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name;
    }
    EXPECT_EQ(configToolStarts_, 0);
    EXPECT_EQ(refused.shown, Strings(std::size(ownersOnly), "info:当前操作员没有此项操作的权限!"));
}

// With no address chosen for the link, the configuration tool (database settings, restore) opens
// for an owner only; a cashier is told to call the owner.
TEST_F(MainWindow, OnlyAnOwnerGetsTheConfigurationToolWhenNoLinkAddressIsChosen) {
    // Two unchosen addresses give the count shown in the cashier's message.
    unchosenAddresses_ = 2;
    MessageRecorder told;
    LogIn("cash", "cash-pw");
    EXPECT_EQ(configToolStarts_, 0);
    EXPECT_EQ(told.shown, Strings{"info:本机有2个IP地址,尚未选择与话机盒通信的地址,话机盒可能无法连接。\n"
                                  "请通知店主用配置工具选择通信地址。"});
    // The window is destroyed and the operator cleared, so the next LogIn starts from nothing.
    window_.reset();
    DataModuleMgr().ClearOperator();

    told.shown.clear();
    LogIn("ipdb", "ipdb-pw");
    // For an owner the tool starts once, and no message is shown.
    EXPECT_EQ(configToolStarts_, 1);
    EXPECT_TRUE(told.shown.empty());

    window_.reset();
    DataModuleMgr().ClearOperator();
    unchosenAddresses_ = 0;
    LogIn("ipdb", "ipdb-pw");
    // The count stays at 1 from the owner's earlier login.
    EXPECT_EQ(configToolStarts_, 1) << "an address is chosen: nothing to choose";
}

TEST_F(MainWindow, HiddenEntriesAnswerTheirShortcuts) {
    LogIn("ipdb", "ipdb-pw");
    // These entries are in no visible menu, but stay enabled so their shortcuts still work.
    for (const char* name : {"mnuTrace", "mnuCountClickNum", "mnuLogin", "mnuUpdate"})
        EXPECT_TRUE(window_->Action(name) != nullptr && window_->Action(name)->isEnabled()) << name;

    QString opened;
    WhenModal([&opened](QWidget* dialog) {
        opened = dialog->metaObject()->className();
        dialog->close();
    });
    // Ctrl+Shift+F12 opens the trace dialog.
    QTest::keyClick(window_.get(), Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(opened, "Tfrm_setTrace");
    // The dialog took activation, so the main window is activated again before the next shortcut.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

    const bool counting = settings::IsCountClickNum();
    // Ctrl+Shift+F10 flips click counting and reports the new state through the monitor's
    // warnings; counting false gives "…true".
    QTest::keyClick(window_.get(), Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(settings::IsCountClickNum(), !counting);
    ASSERT_FALSE(monitor_->warnings.empty());
    EXPECT_EQ(monitor_->warnings.front(), std::string("是否统计点击率：") + (counting ? "false" : "true"));

    // The lock shortcut locks until the operator's password is typed again.
    opened.clear();
    WhenModal([&opened](QWidget* lock) {
        opened = lock->metaObject()->className();
        Control<QLineEdit>(*lock, "edtPwd")->setText("ipdb-pw");
        QTest::mouseClick(Control<QPushButton>(*lock, "bsSkinBtnOK"), Qt::LeftButton);
    });
    // Ctrl+Alt+U opens the lock window. The handler types the right password, so no modal window
    // is left afterwards.
    QTest::keyClick(window_.get(), Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(opened, "TdlgSysLock");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindow, TheEndOfRunMarkerIsClearedOnlyByAConfirmedExit) {
    {
        // The login abandoned: the program ends without a question and the marker stays.
        MessageRecorder messages;
        // Built without LogIn, so the login window can be cancelled.
        window_ = std::make_unique<TFrmMain>(Services());
        QSignalSpy ends(window_.get(), &TFrmMain::programEnds);
        WhenModal([](QWidget* login) { QTest::mouseClick(Control<QPushButton>(*login, "bsSkinBtnCancel"), Qt::LeftButton); });
        window_->show();
        // Cancelling the login ends the program once.
        ASSERT_TRUE(WaitFor([&] { return ends.count() == 1; }));
        EXPECT_FALSE(window_->isVisible());
        EXPECT_TRUE(messages.shown.empty());
        // The "1" written in SetUp stays, because no exit was confirmed.
        EXPECT_EQ(DbLoginOn(), "1");
    }
    LogIn("ipdb", "ipdb-pw");
    QSignalSpy ends(window_.get(), &TFrmMain::programEnds);
    {
        MessageRecorder no;
        window_->Action("mnuClose")->trigger();
        // MessageRecorder answers No, so the window stays and the marker is kept.
        EXPECT_EQ(no.shown, Strings{"confirm:是否退出K4200系统"});
        EXPECT_TRUE(window_->isVisible());
        EXPECT_EQ(DbLoginOn(), "1") << "the program runs on";
        // Ctrl+Q asks the same question again, the second recorded message.
        QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(no.shown.size(), 2u);
        EXPECT_EQ(DbLoginOn(), "1");
    }
    YesRecorder yes;
    window_->Action("btnExit")->trigger();
    EXPECT_EQ(yes.shown, Strings{"confirm:是否退出K4200系统"});
    EXPECT_FALSE(window_->isVisible());
    // Only a confirmed exit writes "0" and emits programEnds, once.
    EXPECT_EQ(DbLoginOn(), "0");
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(MainWindow, APhonesSettlementWindowPassesBetweenItsTileAndTheMainWindow) {
    LogIn("ipdb", "ipdb-pw");
    TFrmPortMgr& ports = *window_->PortMgr();

    // From the menu, the phone typed; then its tile takes that window over.
    window_->Action("mnuChargeMgr")->trigger();
    QPointer<TFrmChargeMgr> typed = window_->ChargeWindow();
    ASSERT_NE(typed, nullptr);
    auto* phone = Control<QLineEdit>(*typed, "edtPortID");
    EXPECT_TRUE(phone->isEnabled());
    phone->setText("1");
    // Called as if focus had left the field. This looks up phone 1, whose seeded ticket of 230 is
    // owed as "2.30".
    typed->edtPortIDExit();
    EXPECT_EQ(typed->PhoneId(), 1);
    EXPECT_EQ(Control<QLineEdit>(*typed, "edtCurrent")->text(), "2.30") << "the cash owed filled in";
    // The tile takes over the window already open for phone 1. Its phone field is disabled, and
    // the main window no longer holds it.
    ports.TileOf(1)->OpenChargeWindow();
    EXPECT_EQ(ports.TileOf(1)->ChargeWindow(), typed.data()) << "no second window for the phone";
    EXPECT_FALSE(phone->isEnabled());
    EXPECT_EQ(window_->ChargeWindow(), nullptr);

    // A tile's window, then the same phone typed in the main window: the tile's window passes
    // to the main window and the typed-into one goes.
    ports.TileOf(2)->OpenChargeWindow();
    QPointer<TFrmChargeMgr> tiles = ports.TileOf(2)->ChargeWindow();
    ASSERT_NE(tiles, nullptr);
    window_->Action("mnuChargeMgr")->trigger();
    QPointer<TFrmChargeMgr> fresh = window_->ChargeWindow();
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, tiles);
    Control<QLineEdit>(*fresh, "edtPortID")->setText("2");
    // Typing phone 2, whose window the tile holds, moves that window to the main window. The fresh
    // window closes and is deleted, so its QPointer becomes null.
    fresh->edtPortIDExit();
    ASSERT_TRUE(WaitFor([&] { return fresh == nullptr; })) << "the typed-into window closes and goes";
    EXPECT_EQ(window_->ChargeWindow(), tiles.data());
    EXPECT_EQ(ports.TileOf(2)->ChargeWindow(), nullptr);
    // Held by the main window, the phone field can be typed into again.
    EXPECT_TRUE(Control<QLineEdit>(*tiles, "edtPortID")->isEnabled());

    // Settled from the main window: the booth's tile shows nothing left to pay.
    YesRecorder messages;
    tiles->btnCompleteClick();
    EXPECT_TRUE(tiles->Settled());
    // Phone 2 sits on port 1; after settling it has no unpaid ticket left.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket where port_no=1"), "0");
    EXPECT_EQ(ports.TileOf(2)->Tile().TicketCount(), 0);
    tiles->close();
    ASSERT_TRUE(WaitFor([&] { return tiles == nullptr; }));
    EXPECT_EQ(window_->ChargeWindow(), nullptr);

    // The phones reloaded while a tile's window is open: the new tile takes the open window
    // instead of opening a second one for the same phone.
    ports.TileOf(3)->OpenChargeWindow();
    QPointer<TFrmChargeMgr> before = ports.TileOf(3)->ChargeWindow();
    // PhonesChanged rebuilds the tiles; the wait lets the rebuild run before the new tile is used.
    ports.PhonesChanged();
    QTest::qWait(10);
    ports.TileOf(3)->OpenChargeWindow();
    EXPECT_EQ(ports.TileOf(3)->ChargeWindow(), before.data());
    before->close();
}

TEST_F(MainWindow, MoneyTakenAfterAHandoverIsBookedToTheCashierWhoTookOver) {
    LogIn("ipdb", "ipdb-pw");
    TFrmPortMgr& ports = *window_->PortMgr();
    // A 70 ticket, 0.70, is added for phone 1 (port 0) beside its seeded 230.
    ASSERT_TRUE(db_.Exec("insert tbl_ticket(eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,"
                         "stime_span,counter,total_fee,pay_flag,rate) values ('BOX-A',0,13,'02155557777',6,"
                         "'2026-12-01 09:20:00','2026-12-01 09:21:00',60,'00:01:00',1,70,'0',70)"));
    // Both settlement windows are opened by ipdb: phone 1's from the menu, phone 2's from its tile.
    window_->Action("mnuChargeMgr")->trigger();
    QPointer<TFrmChargeMgr> typed = window_->ChargeWindow();
    ASSERT_NE(typed, nullptr);
    Control<QLineEdit>(*typed, "edtPortID")->setText("1");
    typed->edtPortIDExit();
    // BtnDetail opens the tile's own settlement window while ipdb is logged in.
    QTest::mouseClick(Control<QPushButton>(*ports.TileOf(2), "BtnDetail"), Qt::LeftButton);
    ASSERT_NE(ports.TileOf(2)->ChargeWindow(), nullptr);

    YesRecorder messages;
    DismissShiftReportThen([](QWidget* handover) { TypeLogin(handover, "cash", "cash-pw"); });
    window_->Action("mnuHaveover")->trigger();
    ASSERT_EQ(DataModuleMgr().CurOperID, "cash");

    // The cashier writes off the 0.70 call in the window ipdb opened, and settles the rest there.
    auto* grid = Control<QTableWidget>(*typed, "sgTicket");
    // Phone 1's two tickets are csn 11 and 13; row 1, column 6 holds csn 13.
    ASSERT_EQ(grid->rowCount(), 2);
    ASSERT_EQ(grid->item(1, 6)->text(), "13");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 1)).center());
    // End picks the last deal type. If that is not the expected one, the dialog is closed without
    // OK, so nothing is written.
    WhenModal([](QWidget* deal) {
        auto* types = Control<QComboBox>(*deal, "cbDealType");
        types->setFocus();
        QTest::keyClick(types, Qt::Key_End);
        if (types->currentText() != "置为呆死帐话单") {
            ADD_FAILURE() << "chosen: " << types->currentText().toStdString();
            deal->close();
            return;
        }
        QTest::mouseClick(Control<QPushButton>(*deal, "bsSkinBtnOK"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(*typed, "btnDealBill"), Qt::LeftButton);
    // The written-off ticket is moved to the history with pay_flag '2'.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist where csn=13 and pay_flag='2'"), "1");
    QTest::mouseClick(Control<QPushButton>(*typed, "btnComplete"), Qt::LeftButton);
    ASSERT_TRUE(typed->Settled());

    // The tile's one-click settlement with the window ipdb opened.
    QTest::mouseClick(Control<QPushButton>(*ports.TileOf(2), "BtnCharge"), Qt::LeftButton);

    const storetest::Rows records = db_.Query(
        "select phone_id,left(user_csn,4),user_id,oper_mode from tbl_pay_record order by phone_id");
    // Both payments carry cash's id, although both windows were opened by ipdb.
    EXPECT_EQ(records, (storetest::Rows{{"1", "cash", "cash", "CZ006"}, {"2", "cash", "cash", "CZ006"}}));
    EXPECT_EQ(db_.Query("select user_id,oper_type,count(*) from tbl_sys_log where oper_type in "
                        "('BT003','CZ006') group by user_id,oper_type order by oper_type"),
              (storetest::Rows{{"cash", "BT003", "1"}, {"cash", "CZ006", "4"}}));
    // Only the handover and the write-off asked a question.
    EXPECT_EQ(messages.shown, (Strings{"confirm:确定交班", "confirm:是否确定置为呆死帐话单?"}));
    typed->close();
}

TEST_F(MainWindow, ProgramKeysHelpCloseAndNameTheFocusedControl) {
    LogIn("ipdb", "ipdb-pw");
    CAppKeys keys;
    // Installed on the application, the filter sees keys for every window, including the modal
    // dialog.
    qApp->installEventFilter(&keys);
    MessageRecorder messages;
    QString seen;
    WhenModal([&seen](QWidget* dialog) {
        auto* rate = Control<QLineEdit>(*dialog, "edtRate");
        rate->setFocus();
        // F3 names the focused control in an info message and leaves the dialog open.
        QTest::keyClick(rate, Qt::Key_F3);
        seen = dialog->isVisible() ? "open" : "closed";
        QTest::keyClick(rate, Qt::Key_Escape);
    });
    window_->Action("mnuSysDataSet")->trigger();
    EXPECT_EQ(seen, "open");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Esc closed the dialog";
    // Esc in the main window is the exit question (answered No here).
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // Keys go to the control that has the focus.
    QWidget* focused = QApplication::focusWidget();
    // Esc in the main window asks the exit question, which MessageRecorder answers No.
    QTest::keyClick(focused != nullptr ? focused : window_.get(), Qt::Key_Escape);
    EXPECT_EQ(messages.shown, (Strings{"info:edtRate", "confirm:是否退出K4200系统"}));
    EXPECT_TRUE(window_->isVisible());
    // The filter is removed before keys is destroyed at the end of the scope.
    qApp->removeEventFilter(&keys);
}

}  // namespace
