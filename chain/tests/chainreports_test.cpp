/*
 * Checks that the head office's chain reports of a shop match that shop's own reports, that the
 * chain command prints them tab-separated with a status per shop and a total, and that a shop
 * whose replication line is down is shown as stale with the time its data reach. Each test gets a
 * fresh fixture: an office server and two shop servers. Each shop is seeded with one day's work,
 * given a replication account and a running clock, dumped and added to the office. Rows written at
 * a shop after that reach the office only by replication, so a test calls CaughtUp for a shop
 * before it reads the office's copy.
 */
#include "chain/chainclock.h"
#include "chain/chainoffice.h"
#include "chain/chainreports.h"
#include "chain/shopside.h"
#include "chain/tests/chainserver.h"
#include "common/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using storetest::AdminConnection;

// A head office with two shops in its chain, each shop's clock ticking; the reports read what
// the shops did on 2026-03-01.
class ChainReportsTest : public ::testing::Test {
protected:
    // The office connection comes first because AddShop needs it. Each shop's day is written
    // before its dump, so those rows reach the office in the copy rather than over the channel.
    // The replication account and the clock also exist before the dump is taken and the shop is
    // added.
    void SetUp() override {
        AdminConnection office(office_.Access());
        // The option file is located in the office server's own data directory, which is read from
        // @@datadir over an admin connection.
        chainOffice_ = std::make_unique<chain::CChainOffice>(
            office_.Param(), chain::ChainOptionFile(office.Scalar("SELECT @@datadir")));
        std::string error;
        ASSERT_TRUE(chainOffice_->Connect(&error)) << error;
        for (ChainServer* shop : {&shop1_, &shop2_}) {
            MakeDay(*shop);
            CSqlSession session;
            ASSERT_TRUE(session.Connect(shop->Param())) << session.Error();
            // Each shop gets its own password, and the same string goes to
            // CreateReplicationAccount and to AddShop, so the office's channel presents what the
            // shop's account expects.
            const std::string password = "secret-of-shop-" + std::to_string(shop->Shop());
            ASSERT_TRUE(chain::CreateReplicationAccount(session, password, &error)) << error;
            ASSERT_TRUE(chain::StartShopClock(session, &error)) << error;
            // The dump is written inside the fixture's temporary directory, for example shop1.sql
            // for shop 1.
            std::string copy = dir_ / ("shop" + std::to_string(shop->Shop()) + ".sql");
            ASSERT_TRUE(chain::DumpForChain(shop->Param(), copy, &error)) << error;
            std::string message;
            ASSERT_EQ(
                chainOffice_->AddShop({shop->Shop(), "127.0.0.1", shop->Port(), password}, copy, &message), 1)
                << message;
        }
    }

    // The shop's tickets and cash work of the day and around it; the amounts grow with the shop
    // number, so the shops' figures differ. Half of it is in the copy, half replicated.
    static void MakeDay(ChainServer& shop) {
        // The shop number as text is spliced into SQL products such as 150 * n. Shop 1 bills 150
        // and 200 fen and shop 2 bills 300 and 400, so the two shops' figures can't be confused.
        const std::string n = std::to_string(shop.Shop());
        AdminConnection db(shop.Access(), "ipdb");
        // Phone 5 is port 2 of box; Day's phoneText "5" selects it. The ticket on port 3 falls
        // outside a by-phone filter.
        ASSERT_TRUE(db.Exec("INSERT INTO tbl_phone (phone_id, eia_name, port_no) VALUES (5, 'box', 2)"));
        const char* ticket =
            "INSERT INTO tbl_ticket_hist (eia_name, port_no, csn, called, valid_flag, start_time, end_time, "
            "time_span, total_fee, counter, pay_flag) VALUES ";
        // For shop 1 the counted tickets are csn 1 and 2: 150 + 200 = 350 fen, 60 + 120 = 180 s,
        // counter 1 + 2 = 3, which the command test expects as "2\t180\t3.50\t3". Csn 3 ends after
        // midnight and csn 4 has pay_flag '0', and neither is counted.
        ASSERT_TRUE(db.Exec(
            std::string(ticket) + "('box', 2, 1, '010', 1, '2026-03-01 10:00:00', " +
            "'2026-03-01 10:01:00', 60, 150 * " + n + ", 1, '1'), " +
            // another booth
            "('box', 3, 2, '020', 1, '2026-03-01 12:00:00', '2026-03-01 12:02:00', 120, " + "200 * " + n +
            ", 2, '1'), " +
            // runs into the next day; not paid
            "('box', 2, 3, '030', 1, '2026-03-01 23:59:30', '2026-03-02 00:00:30', 60, 99, 1, '1'), " +
            "('box', 2, 4, '040', 1, '2026-03-01 13:00:00', '2026-03-01 13:01:00', 60, 99, 1, '0')"));
        // zhang settles 1.50 x n with 2.00 x n cash; li takes a deposit; wang only logs in.
        ASSERT_TRUE(db.Exec(
            "INSERT INTO tbl_pay_record (user_csn, user_id, phone_id, total_fee, actual_fee, cash_pay, "
            "refoundment, "
            "oper_date, oper_mode) VALUES ('S1', 'zhang', 5, 150 * " +
            n + ", 150 * " + n + ", 200 * " + n + ", 50 * " + n + ", '2026-03-01 10:02:00', 'CZ006')"));
        // Worked example for shop 1's shift: 2.00 cash taken minus 0.50 change plus the 11.00
        // deposit gives 1250 fen. The P2 row is dated the next day, and wang's DL001 row moves no
        // money.
        std::string log = "INSERT INTO tbl_sys_log (date_time, user_id, oper_type, memo) VALUES ";
        ASSERT_TRUE(db.Exec(
            log + "('2026-03-01 10:02:00', 'zhang', 'CZ006', '缴纳话费" + n +
            ".5元.流水帐号为:S1'), ('2026-03-01 11:00:00', 'li', 'CZ001', '增加预存款1" + n +
            "元.流水帐号为:P1'), ('2026-03-02 09:00:00', 'li', 'CZ001', '增加预存款5元.流水帐号为:P2'), "
            "('2026-03-01 08:00:00', 'wang', 'DL001', 'login')"));
    }

    // MASTER_GTID_WAIT blocks on the office until its replication has applied the shop's current
    // binlog position, for up to 120 s. "0" means that position was reached, and any other answer
    // fails the test. Reads made after this see every row the shop wrote before the call.
    void CaughtUp(ChainServer& shop) {
        std::string position = AdminConnection(shop.Access()).Scalar("SELECT @@gtid_binlog_pos");
        ASSERT_EQ(
            AdminConnection(office_.Access()).Scalar("SELECT MASTER_GTID_WAIT('" + position + "', 120)"),
            "0");
    }

    // The office's replication channels, in the form the report functions take. A failure is only
    // recorded, and the caller gets whatever vector was filled.
    std::vector<chain::ChannelState> Channels() {
        std::vector<chain::ChannelState> channels;
        std::string error;
        EXPECT_TRUE(chainOffice_->Channels(&channels, &error)) << error;
        return channels;
    }

    // A filter for the whole of 2026-03-01. With byPhone it is narrowed to phone 5, which is box
    // port 2.
    static CHisTicketQuery::Filter Day(bool byPhone = false) {
        CHisTicketQuery::Filter filter;
        filter.start = "2026-03-01 00:00:00";
        filter.end = "2026-03-02 00:00:00";
        filter.byPhone = byPhone;
        filter.phoneText = "5";
        return filter;
    }

    // The command as the head office's owner runs it, its settings store naming the office.
    testsupport::RunResult Command(const std::vector<std::string>& args) {
        // The settings store is pointed at a folder in dir_ before the settings calls and the tool
        // run, and it is cleared afterwards so later code doesn't inherit it.
        setenv("K4200_REGISTRY", (dir_ / "office-settings").c_str(), 1);
        EXPECT_TRUE(settings::SetUnix_Socket(office_.Access().socket));
        EXPECT_TRUE(settings::SetUserName(office_.Access().user));
        EXPECT_TRUE(settings::SetDataBase("ipdb"));
        testsupport::RunResult result = testsupport::Run(K4200_CHAIN_TOOL, args);
        unsetenv("K4200_REGISTRY");
        return result;
    }

    // Members are destroyed in reverse order. chainOffice_ goes first, while the servers still
    // run, and dir_ outlives every server that stops in its destructor.
    testsupport::TempDir dir_;
    ChainServer office_{0};
    ChainServer shop1_{1};
    ChainServer shop2_{2};
    std::unique_ptr<chain::CChainOffice> chainOffice_;
};

TEST_F(ChainReportsTest, HistoryAndShiftOfEachShopAtTheHeadOfficeEqualTheShopsOwnReports) {
    // Later work of the day arrives by replication.
    AdminConnection(shop1_.Access(), "ipdb")
        .Exec(
            "INSERT INTO tbl_ticket_hist (eia_name, port_no, csn, valid_flag, start_time, end_time, "
            "time_span, "
            "total_fee, counter, pay_flag) VALUES ('box', 2, 5, 1, '2026-03-01 18:00:00', "
            "'2026-03-01 18:00:30', 30, 70, 1, '1')");
    // Shop 2's 0.30 refund happens after the dump, so it reaches the office only by replication.
    // It accounts for the -30 in shop 2's expected cash below.
    AdminConnection(shop2_.Access(), "ipdb")
        .Exec(
            "INSERT INTO tbl_sys_log (date_time, user_id, oper_type, memo) VALUES ('2026-03-01 19:00:00', "
            "'zhang', 'CZ005', '退预存款0.3元.流水帐号为:P1')");
    // Both shops must be caught up, or the office's figures could lag behind the shops' own.
    CaughtUp(shop1_);
    CaughtUp(shop2_);

    std::string error;
    // The same comparison runs for the whole day and again for phone 5 alone.
    for (bool byPhone : {false, true}) {
        chain::ChainReport<chain::HistoryFigures> history;
        ASSERT_TRUE(chain::ChainHistory(office_.Param(), Channels(), Day(byPhone), &history, &error))
            << error;
        // One entry per shop, in shop order, as the status.shop check below confirms.
        ASSERT_EQ(history.shops.size(), 2u);
        chain::HistoryFigures sum;
        // Each shop's figures at the office are checked against the same report run directly on
        // that shop's server.
        for (int i = 0; i < 2; ++i) {
            chain::HistoryFigures own;
            ASSERT_TRUE(
                chain::SchemaHistory((i == 0 ? shop1_ : shop2_).Param(), "", Day(byPhone), &own, &error))
                << error;
            const chain::HistoryFigures& there = history.shops[i].figures;
            EXPECT_EQ(history.shops[i].status.shop, i + 1);
            ASSERT_EQ(there.rows.size(), own.rows.size()) << "shop " << i + 1 << " phone " << byPhone;
            for (std::size_t r = 0; r < own.rows.size(); ++r) {
                // Rows are compared by their rendered cells, in the same order at both ends.
                EXPECT_EQ(CHisTicketQuery::Cells(there.rows[r]), CHisTicketQuery::Cells(own.rows[r]));
            }
            EXPECT_EQ(there.totals.fee, own.totals.fee);
            EXPECT_EQ(there.totals.seconds, own.totals.seconds);
            EXPECT_EQ(there.totals.counter, own.totals.counter);
            // Only tickets and fee are summed, since these two figures are what the chain total is
            // checked on.
            sum.tickets += own.tickets;
            sum.totals.fee = sum.totals.fee + own.totals.fee;
        }
        EXPECT_EQ(history.total.tickets, sum.tickets);
        EXPECT_EQ(history.total.totals.fee, sum.totals.fee);
        // Shop 1: tickets 1, 2 and 5 (booth 2 only: 1 and 5); shop 2: 1 and 2 (1).
        EXPECT_EQ(history.total.tickets, byPhone ? 3u : 5u);
        // Shop 1's fees are 150 + 200 + 70 = 420 fen for the day, or 150 + 70 = 220 on phone 5
        // alone.
        EXPECT_EQ(history.shops[0].figures.totals.fee.FenValue(), byPhone ? 220 : 420);
    }

    // The shift report for the same day, compared shop by shop in the same way as history.
    chain::ChainReport<chain::ShiftFigures> shift;
    ASSERT_TRUE(chain::ChainShift(office_.Param(), Channels(), "2026-03-01", &shift, &error)) << error;
    ASSERT_EQ(shift.shops.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        chain::ShiftFigures own;
        ASSERT_TRUE(chain::SchemaShift((i == 0 ? shop1_ : shop2_).Param(), "", "2026-03-01", &own, &error))
            << error;
        const chain::ShiftFigures& there = shift.shops[i].figures;
        ASSERT_EQ(there.operators.size(), own.operators.size());
        for (std::size_t o = 0; o < own.operators.size(); ++o) {
            EXPECT_EQ(there.operators[o].oper, own.operators[o].oper);
            EXPECT_EQ(there.operators[o].takings.ExpectedCash(), own.operators[o].takings.ExpectedCash());
        }
        EXPECT_EQ(there.takings.settlements, own.takings.settlements);
        EXPECT_EQ(there.takings.due, own.takings.due);
        EXPECT_EQ(there.takings.changeGiven, own.takings.changeGiven);
        EXPECT_EQ(there.takings.depositSum, own.takings.depositSum);
        EXPECT_EQ(there.takings.RefundSum(), own.takings.RefundSum());
        EXPECT_EQ(there.takings.entries.size(), own.takings.entries.size());
    }
    // zhang and li work at both shops, wang takes no money; shop 2's refund is replicated.
    EXPECT_EQ(shift.shops[0].figures.operators.size(), 2u);
    // 200 cash - 50 change + 1100 deposit for shop 1.
    EXPECT_EQ(shift.shops[0].figures.takings.ExpectedCash().FenValue(), 200 - 50 + 1100);
    // Shop 2 doubles the cash figures, deposits 12.00, and loses 30 fen to the replicated refund:
    // 300 + 1200 - 30 = 1470.
    EXPECT_EQ(shift.shops[1].figures.takings.ExpectedCash().FenValue(), 400 - 100 + 1200 - 30);
    EXPECT_EQ(shift.total.takings.ExpectedCash().FenValue(), 1250 + 1470);
    // One zhang settlement per shop.
    EXPECT_EQ(shift.total.takings.settlements, 2);
    // Five entries in all: S1 and P1 at shop 1, and S1, P1 and the refund at shop 2.
    EXPECT_EQ(shift.total.takings.entries.size(), 5u);
}

// This fixture instance holds no ticket 5, so the history day figures come only from the seeded
// tickets.
TEST_F(ChainReportsTest, TheCommandPrintsEachShopAndTheChainTabSeparated) {
    CaughtUp(shop1_);
    CaughtUp(shop2_);
    // figures holds one string per listed shop and then the total. The output must therefore have
    // figures.size() + 1 lines, counting the header.
    struct Case {
        std::vector<std::string> args;
        std::string header;
        std::vector<std::string> shops;
        std::vector<std::string> figures;  // of each shop, then the total
    } cases[] = {
        {{"income", "2026-03-01"}, "income\trecords", {"1", "2"}, {"1.50\t1", "3.00\t1", "4.50\t2"}},
        {{"history", "2026-03-01", "2026-03-01"},
         "tickets\tseconds\tfee\tcounter",
         {"1", "2"},
         {"2\t180\t3.50\t3", "2\t180\t7.00\t3", "4\t360\t10.50\t6"}},
        {{"history", "2026-03-01 10:00:00", "2026-03-01 12:00:00", "--shop", "2", "--phone", "5"},
         "tickets\tseconds\tfee\tcounter",
         {"2"},
         {"1\t60\t3.00\t1", "1\t60\t3.00\t1"}},
        {{"shift", "2026-03-01", "--shop", "1"},
         "settlements\tdue\tcash_taken\tchange_given\towed\tdeposits\tdeposit_sum\trefunds\trefund_sum\t"
         "write_offs\twrite_off_sum\texpected_cash",
         {"1"},
         {"1\t1.50\t2.00\t0.50\t0.00\t1\t11.00\t0\t0.00\t0\t0.00\t12.50",
          "1\t1.50\t2.00\t0.50\t0.00\t1\t11.00\t0\t0.00\t0\t0.00\t12.50"}},
    };
    for (const Case& c : cases) {
        testsupport::RunResult result = Command(c.args);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        std::vector<std::string> lines;
        // Only lines ending in '\n' are collected; text after the final newline would be dropped.
        for (std::size_t at = 0, end; (end = result.output.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(result.output.substr(at, end - at));
        ASSERT_EQ(lines.size(), c.figures.size() + 1) << result.output;
        // Every report shares the shop column in front and the status columns behind its own
        // header.
        EXPECT_EQ(lines[0], "shop\t" + c.header + "\tstate\tseconds_behind\tas_of\tnote");
        // Each shop line is compared up to its "\trunning\t" state. A trailing tab means an empty
        // note column.
        for (std::size_t i = 0; i < c.shops.size(); ++i) {
            // Current shops: running, no note.
            EXPECT_EQ(lines[i + 1].substr(0, lines[i + 1].find("\trunning\t")),
                      c.shops[i] + "\t" + c.figures[i])
                << lines[i + 1];
            EXPECT_EQ(lines[i + 1].back(), '\t') << lines[i + 1];
        }
        // The total row leaves state, seconds_behind, as_of and note empty, which gives four tabs.
        EXPECT_EQ(lines.back(), "total\t" + c.figures.back() + "\t\t\t\t");
    }
    // Going by the cases, exit code 1 is for values the tool checked and refused (an impossible
    // date, an unknown shop) and 2 is for malformed use (reversed range, bad form, unknown option,
    // missing value).
    struct Refused {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } refused[] = {
        {{"income", "2026-02-30"}, 1, "2026-02-30 is not a date (YYYY-MM-DD)"},
        {{"history", "2026-03-03", "2026-03-01"}, 2, "FROM is later than TO"},
        {{"history", "2026-03-01", "tomorrow"}, 2, "FROM and TO are days (YYYY-MM-DD) or times"},
        {{"shift", "2026-03-01", "--shop", "7"}, 1, "shop 7 is not in the chain"},
        {{"shift", "2026-03-01", "--phone", "5"}, 2, "unknown option --phone"},
        {{"income", "2026-03-01", "--shop"}, 2, "--shop needs a value"},
    };
    for (const Refused& r : refused) {
        testsupport::RunResult result = Command(r.args);
        EXPECT_EQ(result.exitCode, r.exitCode) << result.output;
        // Only a substring of the output is required, so surrounding wording may vary.
        EXPECT_NE(result.output.find(r.message), std::string::npos) << result.output;
    }
}

TEST_F(ChainReportsTest, AShopWhoseLineIsDownShowsItsDataAsOfItsLastReplicatedClockWhileTheOtherIsCurrent) {
    // Shop 1's clock stops at a known reading, every row up to it arrives, then its line goes down.
    AdminConnection shop1(shop1_.Access(), "ipdb");
    // With the scheduler off, the REPLACE below stays the clock's final reading, and asOf must
    // equal it exactly.
    ASSERT_TRUE(shop1.Exec("SET GLOBAL event_scheduler = OFF"));
    ASSERT_TRUE(shop1.Exec("REPLACE INTO tbl_chain_clock (id, shop_time) VALUES (1, '2026-03-01 18:30:00')"));
    // The office must hold the 18:30 reading before shop 1 stops, or asOf would be older.
    CaughtUp(shop1_);
    ASSERT_TRUE(shop1_.Stop());
    // A 25-fen payment at shop 2 after the seeding. It raises shop 2's income from 3.00 with 1
    // record to 3.25 with 2.
    AdminConnection(shop2_.Access(), "ipdb")
        .Exec(
            "INSERT INTO tbl_pay_record (user_csn, user_id, actual_fee, oper_date) VALUES ('S9', 'li', 25, "
            "'2026-03-01 20:00:00')");
    CaughtUp(shop2_);

    std::vector<chain::ShopStatus> statuses;
    std::string error;
    // Polls for up to 600 × 100 ms = 60 s until the office notices that shop 1's channel is no
    // longer running. The assertions after the loop judge the outcome.
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(chain::ReadShopStatus(office_.Param(), Channels(), &statuses, &error)) << error;
        if (statuses.at(0).state != "running") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_NE(statuses[0].state, "running");
    EXPECT_TRUE(statuses[0].stale);
    EXPECT_EQ(statuses[0].asOf, "2026-03-01 18:30:00");
    EXPECT_EQ(statuses[1].state, "running");
    EXPECT_FALSE(statuses[1].stale);
    // A current shop's asOf is the clock reading as replicated into its shop schema at the office.
    EXPECT_EQ(AdminConnection(office_.Access()).Scalar("SELECT shop_time FROM shop_2.tbl_chain_clock"),
              statuses[1].asOf);
    // A running channel is current up to the clock's own interval behind, and stale beyond it.
    for (const auto& [behind, stale] : {std::pair<long long, bool>{chain::kCurrentWithinSeconds, false},
                                        {chain::kCurrentWithinSeconds + 1, true}}) {
        // A copy of shop 2's live channel with a forced lag. Exactly kCurrentWithinSeconds still
        // counts as current, and one second more is stale.
        chain::ChannelState running = Channels().at(1);
        running.secondsBehind = behind;
        std::vector<chain::ShopStatus> one;
        ASSERT_TRUE(chain::ReadShopStatus(office_.Param(), {running}, &one, &error)) << error;
        EXPECT_EQ(one.at(0).stale, stale) << behind << " s behind";
    }

    // The day's income says so beside shop 1's figures, which are those it had sent.
    testsupport::RunResult income = Command({"income", "2026-03-01"});
    ASSERT_EQ(income.exitCode, 0) << income.output;
    // Shop 1's line carries its actual state, an empty seconds_behind, its last clock reading and
    // a "data as of" note.
    EXPECT_NE(income.output.find("\n1\t1.50\t1\t" + statuses[0].state +
                                 "\t\t2026-03-01 18:30:00\tdata as of "
                                 "2026-03-01 18:30:00"),
              std::string::npos)
        << income.output;
    const std::size_t shop2 = income.output.find("\n2\t3.25\t2\trunning\t");
    ASSERT_NE(shop2, std::string::npos) << income.output;
    // The line is cut from just after its leading newline up to the next one.
    const std::string line = income.output.substr(shop2 + 1, income.output.find('\n', shop2 + 1) - shop2 - 1);
    EXPECT_EQ(line.back(), '\t') << "a current shop has no note: " << line;
}

}  // namespace
