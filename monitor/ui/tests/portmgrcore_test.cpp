// The port monitor window over the real core and agent: bills handed to the agent as the link
// delivers them turn into what the cashier sees on the booth's tile.
#include "cconfig.h"
#include "cdboper.h"
#include "ceventqueue.h"
#include "framecodec.h"
#include "cportmonitorbinding.h"
#include "dbtestsupport.h"
#include "monitorrig.h"
#include "settings.h"
#include "tfrmport.h"
#include "tfrmportmgr.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

using storetest::TestDatabase;

namespace {

constexpr std::int16_t kConn = 4;

int NoServiceStart(std::string*) {
    return 0;
}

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
    void SetUp() override {
        ASSERT_TRUE(
            db_.Exec("INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
                     "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
                     " (1, 'BOX-A', 0, '800'), (2, 'BOX-A', 1, '801');"));
        std::filesystem::create_directories(dir_ / "data");
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        CConfig main;
        ASSERT_EQ(main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        main.Close();
        const database_param param = db_.Param();
        settings::SetDataBase(param.database);
        settings::SetUnix_Socket(param.unix_socket);
        settings::SetUserName(param.user);
        settings::SetSocketIP("127.0.0.1");
        settings::SetBase_Fee("30");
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
        core_->EventQueue().PushEiaFound("BOX-A", kConn, 1);
        core_->EventQueue().PushEiaConnected(kConn);
        ASSERT_TRUE(QTest::qWaitFor([this] { return core_->IsOnline("BOX-A"); }, 5000));
    }

    void Bill(const CommFrameBill& bill) {
        const FrameBytes frame =
            EncodeBillFrame({1, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0},
                            {SINGLE_COMMAND, SINGLE_COMMAND, CMD_BILL}, bill, ByteOrder::Network);
        core_->Agent()->OnRecvFrame(static_cast<std::uint16_t>(kConn), frame.data(),
                                    static_cast<std::uint16_t>(frame.size()));
    }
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
    TFrmPort* tile = window_->TileOf(1);
    ASSERT_NE(tile, nullptr);
    const std::string start = MinutesAgo(3);
    Bill(monitortest::MakeBill(31, 0, BILL_FLAG_MIDDLE, "0209999", start, 0));

    // Pooled once, the tile lime with the call; the duration grows with tmCall.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(tile, "EdCallee") == "0209999"; }, 5000));
    EXPECT_EQ(core_->Pool().size(), 1u);
    EXPECT_EQ(Colour(tile), QColor(0, 255, 0));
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

    QTest::mouseClick(tile->findChild<QPushButton*>("BtnDetail"), Qt::LeftButton);
    TFrmChargeMgr* charge = tile->ChargeWindow();
    ASSERT_NE(charge, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(charge));
    // Nothing prepaid: the cash taken is what is owed.
    EXPECT_EQ(charge->findChild<QLineEdit*>("edtCurrent")->text(), "0.90");
    QTest::mouseClick(charge->findChild<QPushButton*>("btnComplete"), Qt::LeftButton);
    EXPECT_EQ(db_.Scalar("select concat(cash_pay,' ',refoundment,' ',oper_mode) from tbl_pay_record"),
              "90 0 CZ006");
    EXPECT_EQ(Text(tile, "LblTicketNum"), "0");

    // The next customer's call ends while the window is still open.
    Bill(monitortest::MakeBill(32, 0, BILL_FLAG_END, "0208888", MinutesAgo(3), 61));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(tile, "LblTicketNum") == "1"; }, 5000));
    charge->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->ChargeWindow() == nullptr; }, 5000));
    EXPECT_EQ(Text(tile, "LblTicketNum"), "1");
    EXPECT_EQ(Colour(tile), QColor(255, 0, 0));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket where pay_flag='0'"), "1");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist where pay_flag='1'"), "1");
}

}  // namespace
