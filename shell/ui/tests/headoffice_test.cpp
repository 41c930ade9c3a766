// The head office's K4200 as its owner uses it: logged in on the head office's own database, the
// chain's shops in the main window's place of the booths, their reports from the menu. Every
// shop and the head office run their own database server on loopback.
#include "chain/chainclock.h"
#include "chain/chainoffice.h"
#include "chain/chainreports.h"
#include "chain/shopside.h"
#include "chain/tests/chainserver.h"
#include "chain/ui/tfrmchainstate.h"
#include "common/cconfig.h"
#include "shell/ui/tests/shelltestsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>

namespace {

using storetest::AdminConnection;

// Fixture with three loopback database servers: office_ as id 0, and two shops as 1 and 2. SetUp
// prepares each shop with a replication account and a started shop clock, then connects a chain
// office to office_. Each test registers shops with Add and opens the main window with LogIn.
class HeadOffice : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is moved into the temporary folder before CConfig opens it, so turning on
        // DBLoginOn touches only this test's copy.
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        CConfig dbKey;
        ASSERT_EQ(dbKey.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
        ASSERT_EQ(dbKey.WriteString("DBLoginOn", "1"), 1);
        dbKey.Close();
        // The operator and its rights live in the shared data module, so leftovers from an earlier
        // test are cleared here and again in TearDown.
        DataModuleMgr().ClearOperator();
        DataModuleMgr().CurOperRight.clear();
        for (ChainServer* shop : {&shop1_, &shop2_}) {
            CSqlSession session;
            ASSERT_TRUE(session.Connect(shop->Param())) << session.Error();
            std::string error;
            // Each shop accepts replication only with the password from Password(), so a different
            // password passed to Add later yields a refused channel.
            ASSERT_TRUE(chain::CreateReplicationAccount(session, Password(shop->Shop()), &error)) << error;
            ASSERT_TRUE(chain::StartShopClock(session, &error)) << error;
        }
        chainOffice_ = std::make_unique<chain::CChainOffice>(
            office_.Param(), chain::ChainOptionFile(AdminConnection(office_.Access()).Scalar("SELECT @@datadir")));
        std::string error;
        ASSERT_TRUE(chainOffice_->Connect(&error)) << error;
    }

    void TearDown() override {
        // The window goes first, and only then is the shared operator state cleared for the next
        // test.
        window_.reset();
        DataModuleMgr().ClearOperator();
        DataModuleMgr().CurOperRight.clear();
    }

    // For shop 1 this gives "secret-of-shop-1".
    static std::string Password(int shop) { return "secret-of-shop-" + std::to_string(shop); }

    void Add(ChainServer& shop, const std::string& password) {
        std::string file = dir_ / ("shop" + std::to_string(shop.Shop()) + ".sql");
        std::string message;
        ASSERT_TRUE(chain::DumpForChain(shop.Param(), file, &message)) << message;
        ASSERT_EQ(chainOffice_->AddShop({shop.Shop(), "127.0.0.1", shop.Port(), password}, file, &message), 1)
            << message;
    }

    void CaughtUp(ChainServer& shop) {
        // The shop's current GTID position is read, and the office waits up to 120 seconds to
        // apply it. MASTER_GTID_WAIT answers "0" once reached and "-1" on timeout.
        std::string position = AdminConnection(shop.Access()).Scalar("SELECT @@gtid_binlog_pos");
        ASSERT_EQ(AdminConnection(office_.Access()).Scalar("SELECT MASTER_GTID_WAIT('" + position + "', 120)"), "0");
    }

    // The head office's K4200, logged in as its owner ("ipdb", the password its database was made with).
    void LogIn() {
        TFrmMain::Services services;
        const database_param office = office_.Param();
        // Every database the window makes points at the head office, so it logs in on the office's
        // own data.
        services.makeDb = [office] { return std::make_unique<CDBOper>(office, [](std::string*) { return 0; }); };
        services.headOffice = office;
        services.shiftReportFolder = dir_ / "shift";
        window_ = std::make_unique<TFrmMain>(services);
        // The handler is set before show because show runs the login dialog modally.
        WhenModal([](QWidget* login) { TypeLogin(login, "ipdb", "ipdb"); });
        window_->show();
        // The chain state view appearing is the sign that the login finished and the office view
        // took the booths' place.
        ASSERT_TRUE(WaitFor([this] { return window_->ChainState() != nullptr; })) << "no login";
        window_->activateWindow();
    }

    QTableWidget* ChainGrid() { return Control<QTableWidget>(*window_->ChainState(), "sgChain"); }

    // The grid's rows as "cell|cell|..." once until holds for them, reading again as the timer would.
    std::vector<std::string> RowsOnceThey(const std::function<bool(const std::vector<std::string>&)>& until) {
        std::vector<std::string> rows;
        for (int i = 0; i < 240; ++i) {
            // The spy exists before Refresh, so a refreshed emitted during the call is still
            // counted.
            QSignalSpy read(window_->ChainState(), &TFrmChainState::refreshed);
            window_->ChainState()->Refresh();
            read.wait(10000);
            rows.clear();
            QTableWidget* grid = ChainGrid();
            for (int r = 0; r < grid->rowCount(); ++r) {
                std::string row;
                for (int c = 0; c < grid->columnCount(); ++c)
                    row += (c == 0 ? "" : "|") + grid->item(r, c)->text().toStdString();
                rows.push_back(row);
            }
            if (until(rows)) return rows;
            QTest::qWait(500);
        }
        // On timeout the last rows read are returned, so the caller's assertions print what was
        // actually shown.
        ADD_FAILURE() << "the chain's state never showed what was awaited";
        return rows;
    }

    testsupport::TempDir dir_;
    ChainServer office_{0};
    ChainServer shop1_{1};
    ChainServer shop2_{2};
    std::unique_ptr<chain::CChainOffice> chainOffice_;
    std::unique_ptr<TFrmMain> window_;
};

TEST_F(HeadOffice, ShowsEachShopsStateInPlaceOfTheBoothsAndACutChannelWithItsCause) {
    Add(shop1_, Password(1));
    // Shop 2 gets a password it does not accept, so its channel must show as cut, together with
    // the shop's reason.
    Add(shop2_, "a wrong password");
    LogIn();
    EXPECT_EQ(window_->PortMgr(), nullptr) << "a head office has no booths";
    for (const char* name : {"mnuBusiness", "mnuEIASet", "mnuPortSet", "btnEIA", "btnPhone", "btnWarning"})
        EXPECT_FALSE(window_->Action(name)->isVisible()) << name;
    for (const char* name : {"mnuChain", "mnuChainStat", "mnuChainHisTicket", "mnuChainShiftReport", "mmuChargeSet"})
        EXPECT_TRUE(window_->Action(name)->isVisible()) << name;

    std::vector<std::string> rows = RowsOnceThey([](const std::vector<std::string>& r) {
        return r.size() == 2 && r[0].find("|运行中|") != std::string::npos && r[0].find("尚无数据") == std::string::npos &&
               r[1].find("|中断|") != std::string::npos;
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, rows[0].find('|')), "门店 1");
    // The text from the last '|' on is just "|", which means the last cell, the error, is empty.
    EXPECT_EQ(rows[0].substr(rows[0].rfind('|')), "|") << "a running shop shows no error: " << rows[0];
    EXPECT_NE(rows[1].find("the shop refused the replication password"), std::string::npos) << rows[1];

    // The line to shop 1 goes down: its state says so, with since when its data are complete.
    ASSERT_TRUE(shop1_.Stop());
    rows = RowsOnceThey([](const std::vector<std::string>& r) {
        return r.size() == 2 && r[0].find("cannot be reached") != std::string::npos;
    });
    EXPECT_EQ(rows[0].find("|运行中|"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[0].find("尚无数据"), std::string::npos) << "its clock had arrived before: " << rows[0];
    // The server is restarted before the test ends.
    ASSERT_TRUE(shop1_.Start());
}

TEST_F(HeadOffice, TheIncomeWindowWithAllShopsShowsEachShopAndTheirSum) {
    Add(shop1_, Password(1));
    Add(shop2_, Password(2));
    struct Record {
        ChainServer* shop;
        const char* csn;
        const char* oper;
        const char* fee;
        const char* date;
    } records[] = {
        {&shop1_, "A1", "ipdb", "1250", "2026-03-01 09:00:00"}, {&shop1_, "A2", "zhang", "300", "2026-03-01 13:05:00"},
        {&shop1_, "A3", "ipdb", "999", "2026-03-02 00:00:00"},  {&shop2_, "B1", "li", "705", "2026-03-01 23:59:59"},
        {&shop2_, "B2", "li", "45", "2026-02-28 23:59:59"},
    };
    // Income is written at the shops themselves. The office only sees it through replication,
    // hence the CaughtUp calls.
    for (const Record& r : records)
        ASSERT_TRUE(AdminConnection(r.shop->Access(), "ipdb")
                        .Exec(std::string("INSERT INTO tbl_pay_record (user_csn, user_id, phone_id, actual_fee, "
                                          "oper_date) VALUES ('") +
                              r.csn + "', '" + r.oper + "', 1, " + r.fee + ", '" + r.date + "')"));
    CaughtUp(shop1_);
    CaughtUp(shop2_);
    LogIn();
    // The report is opened only once both shops are listed.
    RowsOnceThey([](const std::vector<std::string>& r) { return r.size() == 2; });

    // Each shop's own figure, read at the shop.
    Money own[2];
    for (int i = 0; i < 2; ++i) {
        chain::IncomeFigures figures;
        std::string error;
        ChainServer& shop = i == 0 ? shop1_ : shop2_;
        // The figure is computed at the shop as a reference. For 2026-03-01, shop 1 has A1 1250 +
        // A2 300 = 1550, and A3 at 03-02 00:00:00 falls outside. Shop 2 has B1 705, and B2 on
        // 02-28 falls outside.
        ASSERT_TRUE(chain::SchemaIncome(shop.Param(), "ipdb", "2026-03-01", &figures, &error)) << error;
        own[i] = figures.income;
    }
    ASSERT_EQ(own[0].FenValue() + own[1].FenValue(), 1550 + 705);

    struct Asked {
        int shopIndex;  // in the shop list: 0 all shops
        std::vector<std::string> rows;
        std::string total;
    } asked[] = {
        {0, {"门店 1|2|" + own[0].Text2(), "门店 2|1|" + own[1].Text2()}, (own[0] + own[1]).Text2()},
        {2, {"门店 2|1|" + own[1].Text2()}, own[1].Text2()},
    };
    for (const Asked& a : asked) {
        std::vector<std::string> shown;
        std::string total;
        // The handler is set before trigger because the income dialog is modal and trigger returns
        // only after it closes.
        WhenModal([&](QWidget* dialog) {
            EXPECT_EQ(dialog->objectName(), "dlgChainIncome");
            Control<QDateEdit>(*dialog, "edtDay")->setDate(QDate(2026, 3, 1));
            Control<QComboBox>(*dialog, "cbShop")->setCurrentIndex(a.shopIndex);
            // The spy is attached before the click, so a quick shown signal is not lost.
            QSignalSpy done(dialog, SIGNAL(shown()));
            QTest::mouseClick(Control<QPushButton>(*dialog, "btnQuery"), Qt::LeftButton);
            EXPECT_TRUE(done.wait(20000));
            auto* grid = Control<QTableWidget>(*dialog, "sgIncome");
            for (int r = 0; r < grid->rowCount(); ++r)
                shown.push_back(grid->item(r, 0)->text().toStdString() + "|" + grid->item(r, 1)->text().toStdString() +
                                "|" + grid->item(r, 2)->text().toStdString());
            total = Control<QLabel>(*dialog, "lblTotal")->text().toStdString();
            QTest::mouseClick(Control<QPushButton>(*dialog, "btnExit"), Qt::LeftButton);
        });
        window_->Action("mnuChainStat")->trigger();
        EXPECT_EQ(shown, a.rows) << "shop choice " << a.shopIndex;
        EXPECT_EQ(total, a.total) << "shop choice " << a.shopIndex;
    }
}

}  // namespace
