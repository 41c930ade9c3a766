// The port monitor window over the real core and agent: bills handed to the agent as the link
// delivers them turn into what the cashier sees on the booth's tile.
#include "common/cconfig.h"
#include "common/settings.h"
#include "frames/framecodec.h"
#include "link/agentsettings.h"
#include "link/ceventqueue.h"
#include "monitor/cportmonitorbinding.h"
#include "monitor/tests/monitorrig.h"
#include "monitor/ui/tfrmport.h"
#include "monitor/ui/tfrmportmgr.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

using storetest::TestDatabase;

namespace {

// The connection BOX-A is reported on. Bill hands every frame to the agent under this same number.
constexpr std::int16_t kConn = 4;

// The service start CDBOper is given. It reports 0 and starts nothing.
int NoServiceStart(std::string*) {
    return 0;
}

// Local time the given minutes before now, in the text form the tickets store. At 10:30:00,
// MinutesAgo(3) gives "…10:27:00".
std::string MinutesAgo(int minutes) {
    const std::time_t when = std::time(nullptr) - minutes * 60;
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

class PortMgrOverTheCore : public ::testing::Test {
protected:
    // The order matters. The temporary registry is set before CConfig opens it, and the database
    // settings are written before the agent options that read them. The factory sets core_ only
    // when the window calls it, and the lines after the window's constructor rely on that.
    void SetUp() override {
        ASSERT_TRUE(
            db_.Exec("INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
                     "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
                     " (1, 'BOX-A', 0, '800'), (2, 'BOX-A', 1, '801');"));
        std::filesystem::create_directories(dir_ / "data");
        // Points the registry at the temporary folder, replacing any earlier value.
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        CConfig main;
        ASSERT_EQ(main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        main.Close();
        const database_param param = db_.Param();
        settings::SetDataBase(param.database);
        settings::SetUnix_Socket(param.unix_socket);
        settings::SetUserName(param.user);
        settings::SetSocketIP("127.0.0.1");
        // Base fee 30 is the default rate the first test reckons with: 30 fen a minute.
        settings::SetBase_Fee("30");
        options_.settings = ReadAgentSettings;
        // No library exists at this path, so no link loads. Events and bills come only from this
        // fixture.
        options_.libraryPath = dir_ / "missing/libportwire.so";  // the test plays the link
        options_.journalPath = dir_ / "tickets.journal";
        options_.tariffFolder = dir_ / "data/";
        oper_ = std::make_unique<CDBOper>(param, NoServiceStart);
        ASSERT_TRUE(oper_->Connected());
        auto make = [this, param](CMonitorView& view) {
            auto core = std::make_unique<CPortMonitorBinding>(view, param, options_);
            core_ = &core->Core();
            return core;
        };
        window_ = std::make_unique<TFrmPortMgr>(*oper_, make, K4200_TEST_PICTURES);
        window_->resize(900, 500);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        // The box's found and connected events go in as the link would push them. They take effect
        // only when the window's timers drain the queue, which is why qWaitFor runs the event
        // loop.
        core_->EventQueue().PushEiaFound("BOX-A", kConn, 1);
        core_->EventQueue().PushEiaConnected(kConn);
        ASSERT_TRUE(QTest::qWaitFor([this] { return core_->IsOnline("BOX-A"); }, 5000));
    }

    // Encodes a single bill command in network byte order. It hands the bytes to the agent's
    // receive handler on kConn, as the link library would deliver them.
    void Bill(const CommFrameBill& bill) {
        const FrameBytes frame =
            EncodeBillFrame({1, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0},
                            {SINGLE_COMMAND, SINGLE_COMMAND, CMD_BILL}, bill, ByteOrder::Network);
        core_->Agent()->OnRecvFrame(static_cast<std::uint16_t>(kConn), frame.data(),
                                    static_cast<std::uint16_t>(frame.size()));
    }
    // Looks for a line edit of that name first, then a label. Finding neither records a failure
    // and gives empty text.
    static QString Text(TFrmPort* tile, const char* name) {
        if (auto* edit = tile->findChild<QLineEdit*>(name)) return edit->text();
        if (auto* label = tile->findChild<QLabel*>(name)) return label->text();
        ADD_FAILURE() << "no control " << name;
        return {};
    }
    static QColor Colour(TFrmPort* tile) { return tile->palette().color(QPalette::Window); }

    testsupport::TempDir dir_;
    TestDatabase db_;
    AgentOptions options_;
    std::unique_ptr<CDBOper> oper_;
    CPortMonitor* core_ = nullptr;
    std::unique_ptr<TFrmPortMgr> window_;
};

TEST_F(PortMgrOverTheCore, ARunningCallShowsItsFeeEachSecondAndItsEndLeavesAnUnpaidTicket) {
    // Tile of phone 1, the booth on port 0.
    TFrmPort* tile = window_->TileOf(1);
    ASSERT_NE(tile, nullptr);
    const std::string start = MinutesAgo(3);
    // A middle bill with span 0 marks the call's start, so the call is pooled.
    Bill(monitortest::MakeBill(31, 0, BILL_FLAG_MIDDLE, "0209999", start, 0));

    // Pooled once, the tile lime with the call; the duration grows with tmCall.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(tile, "EdCallee") == "0209999"; }, 5000));
    EXPECT_EQ(core_->Pool().size(), 1u);
    EXPECT_EQ(Colour(tile), QColor(0, 255, 0));
    // Fixed-width hh:mm:ss text, so comparing strings orders durations correctly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(tile, "EdTimelong") >= "00:00:02"; }, 5000))
        << Text(tile, "EdTimelong").toStdString();
    EXPECT_FALSE(Text(tile, "EdCharge").isEmpty());
    EXPECT_EQ(Text(window_->TileOf(2), "EdCallee"), "") << "the other booth shows no call";

    // The end bill: no call in the pool, one row, the tile red with one unpaid ticket.
    Bill(monitortest::MakeBill(31, 0, BILL_FLAG_END, "0209999", start, 125));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(tile, "LblTicketNum") == "1"; }, 5000));
    EXPECT_TRUE(core_->Pool().empty());
    EXPECT_EQ(Colour(tile), QColor(255, 0, 0));
    EXPECT_EQ(Text(tile, "EdTimelong"), "00:02:05");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket where eia_name = 'BOX-A' and port_no = 0"), "1");
    // 125 s at the default 30 fen a minute: 3 units, 0.9 yuan.
    EXPECT_EQ(Text(tile, "EdTotalCharge"), "0.9");
}

TEST_F(PortMgrOverTheCore, ACallEndingAfterTheSettlementKeepsTheTileRedWhenTheWindowCloses) {
    TFrmPort* tile = window_->TileOf(1);
    ASSERT_NE(tile, nullptr);
    Bill(monitortest::MakeBill(31, 0, BILL_FLAG_END, "0209999", MinutesAgo(10), 125));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(tile, "LblTicketNum") == "1"; }, 5000));

    // The detail button opens the tile's settlement window.
    QTest::mouseClick(tile->findChild<QPushButton*>("BtnDetail"), Qt::LeftButton);
    TFrmChargeMgr* charge = tile->ChargeWindow();
    ASSERT_NE(charge, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(charge));
    // Nothing prepaid: the cash taken is what is owed.
    EXPECT_EQ(charge->findChild<QLineEdit*>("edtCurrent")->text(), "0.90");
    EXPECT_EQ(Text(tile, "EdCallee"), "0209999");
    QTest::mouseClick(charge->findChild<QPushButton*>("btnComplete"), Qt::LeftButton);
    // Cash of 90 fen, no refund, under mode CZ006.
    EXPECT_EQ(db_.Scalar("select concat(cash_pay,' ',refoundment,' ',oper_mode) from tbl_pay_record"),
              "90 0 CZ006");
    EXPECT_EQ(Text(tile, "LblTicketNum"), "0");
    // The paid call leaves the tile.
    for (const char* field : {"EdCallee", "EdAddress", "EdTimelong", "EdCharge", "EdRate"})
        EXPECT_EQ(Text(tile, field), "") << field;

    // The next customer's call ends while the window is still open.
    Bill(monitortest::MakeBill(32, 0, BILL_FLAG_END, "0208888", MinutesAgo(3), 61));
    // This ticket arrived after the settlement, so closing the window must not clear it: the count
    // stays 1 and the tile stays red.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(tile, "LblTicketNum") == "1"; }, 5000));
    charge->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->ChargeWindow() == nullptr; }, 5000));
    EXPECT_EQ(Text(tile, "LblTicketNum"), "1");
    EXPECT_EQ(Colour(tile), QColor(255, 0, 0));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket where pay_flag='0'"), "1");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist where pay_flag='1'"), "1");
}

// Booth 1 owes a ticket of 0.50 yuan and the cut-off ticket of a call that went silent. A
// settlement window shows both; then the cut-off ticket leaves the unpaid ones, either deleted by
// the core because an interim bill shows the call went on, or behind the window's back. Either
// way the booth is settled, from the window or from the tile, for the ticket that is left.
TEST_F(PortMgrOverTheCore, ACutOffTicketThatLeftTheListLeavesTheBoothSettleable) {
    // The middle bill below reuses this start and csn 41 to match the cut-off ticket. Ticket 40
    // owes 50 and ticket 41 owes 30.
    const std::string cutStart = MinutesAgo(5);
    const std::string tickets =
        "INSERT INTO tbl_ticket (eia_name, port_no, csn, called, valid_flag, start_time, end_time, time_span,"
        " stime_span, counter, total_fee, pay_flag, rate) VALUES"
        " ('BOX-A', 0, 40, '0207777', 1, '" +
        MinutesAgo(30) + "', '" + MinutesAgo(29) +
        "', 60, '00:01:00', 1, 50, '0', 50),"
        " ('BOX-A', 0, 41, '0209999', 6, '" +
        cutStart + "', '" + MinutesAgo(4) + "', 60, '00:01:00', 1, 30, '0', 30)";
    struct Case {
        const char* what;
        bool byTheCore;  // the interim bill deletes it, else a statement does
        bool fromTheTile;
    };
    const Case cases[] = {{"the call went on", true, false}, {"gone behind its back", false, true}};
    TFrmPort* tile = window_->TileOf(1);
    ASSERT_NE(tile, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same two unpaid tickets and empty history, payment and log
        // tables.
        ASSERT_TRUE(
            db_.Exec("DELETE FROM tbl_ticket; DELETE FROM tbl_ticket_hist; DELETE FROM tbl_pay_record;"
                     "DELETE FROM tbl_sys_log; " +
                     tickets));
        MessageRecorder messages;
        // The tile reads the reinserted tickets before the window opens, so the window lists both.
        tile->LoadUnpaidTickets();
        QTest::mouseClick(tile->findChild<QPushButton*>("BtnDetail"), Qt::LeftButton);
        QPointer<TFrmChargeMgr> charge = tile->ChargeWindow();
        ASSERT_NE(charge, nullptr);
        auto* grid = charge->findChild<QTableWidget*>("sgTicket");
        ASSERT_EQ(grid->rowCount(), 2);

        if (c.byTheCore) {
            // An interim bill at 90 s for csn 41 shows the call went on past the 60 s the cut-off
            // ticket holds. The core deletes the ticket and the open window follows.
            Bill(monitortest::MakeBill(41, 0, BILL_FLAG_MIDDLE, "0209999", cutStart, 90));
            ASSERT_TRUE(QTest::qWaitFor([&] { return grid->rowCount() == 1; }, 5000)) << "the window follows";
            EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket where csn = 41"), "0");
        } else {
            // Deleted without the window knowing. Completing then fails and logs why, pays
            // nothing, moves nothing, and reloads the list to one row.
            ASSERT_TRUE(db_.Exec("DELETE FROM tbl_ticket WHERE csn = 41"));
            QTest::mouseClick(charge->findChild<QPushButton*>("btnComplete"), Qt::LeftButton);
            EXPECT_EQ(messages.shown, (std::vector<std::string>{"error:缴费失败!"}));
            EXPECT_EQ(db_.Scalar("select group_concat(memo) from tbl_sys_log"),
                      "话单41已不在未缴费话单中,缴费未完成,未移动任何话单!")
                << "what happened, and no claim of a failed move";
            EXPECT_EQ(db_.Scalar("select count(*) from tbl_pay_record"), "0");
            EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist"), "0");
            EXPECT_EQ(grid->rowCount(), 1) << "the window reads the tickets again";
        }
        // Column 6 holds the csn: only ticket 40 is left, at 50 fen.
        EXPECT_EQ(grid->item(0, 6)->text(), "40");
        EXPECT_EQ(charge->findChild<QLabel*>("lblCallFee")->text(), "0.50");

        if (c.fromTheTile) {
            QTest::mouseClick(tile->findChild<QPushButton*>("BtnCharge"), Qt::LeftButton);
        } else {
            QTest::mouseClick(charge->findChild<QPushButton*>("btnComplete"), Qt::LeftButton);
        }
        // Either route settles only ticket 40. The payment is 50, the history holds csn 40, and
        // one move is logged.
        EXPECT_TRUE(charge->Settled());
        EXPECT_EQ(db_.Scalar("select total_fee from tbl_pay_record"), "50");
        EXPECT_EQ(db_.Scalar("select group_concat(csn) from tbl_ticket_hist"), "40");
        EXPECT_EQ(
            db_.Scalar("select count(*) from tbl_sys_log where memo = '移动已缴费话单到话单历史表成功!'"),
            "1");
        EXPECT_EQ(Text(tile, "LblTicketNum"), "0");
        charge->close();
        // The QPointer turns null once the window is deleted. Waiting for that keeps the next case
        // from finding the old window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return charge == nullptr; }, 5000));
    }
}

}  // namespace
