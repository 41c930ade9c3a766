/*
 * Exercises the chain end to end on this computer. A head office and two shops each run their own
 * server. The fixture gives every shop a replication account and connects a CChainOffice to the
 * head office. Each test adds shops from fresh dumps, writes rows at the shops and uses CaughtUp
 * to wait until the head office has applied them. It then checks the head office's schemas,
 * channel states, option file, income figures and the k4200-chain command. Waiting uses the
 * server's own GTID wait or polling of the channel state.
 */
#include "chain/chainincome.h"
#include "chain/chainoffice.h"
#include "chain/shopside.h"
#include "chain/tests/chainserver.h"
#include "common/scrambler.h"
#include "common/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using storetest::AdminConnection;

// A chain on this computer: a head office and two shops, each its own server, the shops'
// replication accounts made and their copies taken.
class ChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each shop gets its own password from Password, so a test can hand over a wrong one and
        // watch the channel refuse it.
        for (ChainServer* shop : {&shop1_, &shop2_}) {
            CSqlSession session;
            ASSERT_TRUE(session.Connect(shop->Param())) << session.Error();
            std::string error;
            ASSERT_TRUE(chain::CreateReplicationAccount(session, Password(shop->Shop()), &error)) << error;
        }
        AdminConnection office(office_.Access());
        // The option file's path comes from the head office's data directory as read from the
        // running server.
        optionFile_ = chain::ChainOptionFile(office.Scalar("SELECT @@datadir"));
        chainOffice_ = std::make_unique<chain::CChainOffice>(office_.Param(), optionFile_);
        std::string error;
        ASSERT_TRUE(chainOffice_->Connect(&error)) << error;
    }

    static std::string Password(int shop) { return "secret-of-shop-" + std::to_string(shop); }

    std::string Dump(ChainServer& shop) {
        // One file per shop number in the test's temporary folder, so a later Dump of the same
        // shop overwrites it.
        std::string file = dir_ / ("shop" + std::to_string(shop.Shop()) + ".sql");
        std::string error;
        EXPECT_TRUE(chain::DumpForChain(shop.Param(), file, &error)) << error;
        return file;
    }

    // Returns AddShop's result: 1 for an added shop, 2 for a number already in the chain and 0 for
    // a refused copy, as the cases below expect. An empty password means the shop's own.
    int Add(ChainServer& shop, std::string* message, const std::string& password = std::string()) {
        chain::ShopLink link{shop.Shop(), "127.0.0.1", shop.Port(),
                             password.empty() ? Password(shop.Shop()) : password};
        return chainOffice_->AddShop(link, Dump(shop), message);
    }

    void AddOk(ChainServer& shop) {
        std::string message;
        ASSERT_EQ(Add(shop, &message), 1) << message;
    }

    // Tickets and pay records as the counter makes them: csn from, from+1, ...
    static void MakeTickets(ChainServer& shop, int from, int count) {
        AdminConnection db(shop.Access(), "ipdb");
        // For from 100 and count 2 this writes tickets 100 and 101 with user_csn S100 and S101,
        // each with a pay record of 1.5.
        for (int csn = from; csn < from + count; ++csn) {
            std::string n = std::to_string(csn);
            ASSERT_TRUE(db.Exec(
                "INSERT INTO tbl_ticket (eia_name, eia_no, port_no, csn, called, valid_flag, start_time, "
                "end_time, time_span, total_fee, pay_flag, user_csn) VALUES ('box', 1, 2, " +
                n + ", '01088" + n + "', 1, '2026-01-02 10:00:00', '2026-01-02 10:01:00', 60, 1.5, '1', 'S" +
                n + "')"));
            ASSERT_TRUE(
                db.Exec("INSERT INTO tbl_pay_record (user_csn, user_id, phone_id, total_fee, actual_fee, "
                        "oper_date, oper_mode) VALUES ('S" +
                        n +
                        "', 'ipdb', 2, 1.5, 1.5, "
                        "'2026-01-02 10:02:00', '1')"));
        }
    }

    // Waits until the head office has applied everything the shop has logged so far.
    void CaughtUp(ChainServer& shop) {
        std::string position = AdminConnection(shop.Access()).Scalar("SELECT @@gtid_binlog_pos");
        AdminConnection office(office_.Access());
        // MASTER_GTID_WAIT returns 0 once the head office has applied up to the shop's position,
        // and -1 if 120 seconds pass first.
        ASSERT_EQ(office.Scalar("SELECT MASTER_GTID_WAIT('" + position + "', 120)"), "0")
            << "the head office did not reach shop " << shop.Shop() << "'s position " << position;
    }

    std::string AtOffice(const std::string& sql) { return AdminConnection(office_.Access()).Scalar(sql); }

    chain::ChannelState StateOf(int shop) {
        std::vector<chain::ChannelState> channels;
        std::string error;
        EXPECT_TRUE(chainOffice_->Channels(&channels, &error)) << error;
        for (const chain::ChannelState& c : channels) {
            if (c.shop == shop) return c;
        }
        ADD_FAILURE() << "no channel for shop " << shop;
        return {};
    }

    // The state of a channel once it shows an error (the server's threads notice a fault on their
    // own; this only waits for them).
    chain::ChannelState StateWithError(int shop) {
        // 1200 looks 100 ms apart give the channel up to 120 seconds, the same limit CaughtUp
        // waits.
        for (int i = 0; i < 1200; ++i) {
            chain::ChannelState state = StateOf(shop);
            if (!state.error.empty()) return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "shop " << shop << "'s channel never showed an error";
        return {};
    }

    testsupport::TempDir dir_;
    ChainServer office_{0};
    ChainServer shop1_{1};
    ChainServer shop2_{2};
    std::string optionFile_;
    std::unique_ptr<chain::CChainOffice> chainOffice_;
};

TEST_F(ChainTest, AJoinedShopKeepsARowBinaryLogInItsOwnDomainAndTheHeadOfficeNone) {
    // The head office keeps no binary log and has server id 1, while shop 2 logs rows under server
    // id 100002 and GTID domain 2.
    EXPECT_EQ(AtOffice("SELECT CONCAT(@@log_bin, ' ', @@server_id)"), "OFF 1");
    EXPECT_EQ(
        AdminConnection(shop2_.Access())
            .Scalar(
                "SELECT CONCAT(@@log_bin, ' ', @@binlog_format, ' ', @@server_id, ' ', @@gtid_domain_id)"),
        "ON ROW 100002 2");
    // The head office's account may read the binary log and nothing else.
    EXPECT_EQ(AdminConnection(shop1_.Access()).Scalar("SHOW GRANTS FOR 'k4200_repl'@'%'").substr(0, 38),
              "GRANT REPLICATION SLAVE ON *.* TO `k42");
    EXPECT_EQ(AdminConnection(shop1_.Access())
                  .Scalar("SELECT COUNT(*) FROM mysql.tables_priv WHERE user = 'k4200_repl'"),
              "0");
    // A number outside 1-999 starts no server.
    testsupport::TempDir folder;
    // The database script runs with its own data folder and shop number 1000 and must exit
    // non-zero with the range message; only the shop number is unset afterwards.
    setenv("K4200_DB_DIR", (folder / "db").c_str(), 1);
    setenv("K4200_DB_SETTINGS", "0", 1);
    setenv("K4200_SHOP_NUMBER", "1000", 1);
    testsupport::RunResult result = testsupport::Run(K4200_DB_SCRIPT, {"start"});
    unsetenv("K4200_SHOP_NUMBER");
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("not one of 1-999"), std::string::npos) << result.output;
}

TEST_F(ChainTest, TicketsAndPayRecordsOfBothShopsReachTheHeadOfficeInTheirOwnSchemas) {
    // Tickets 100-101 and 200 exist before the dumps and reach the head office through the copies;
    // 102-104, 201 and the update of 201 come through the channels.
    MakeTickets(shop1_, 100, 2);  // in the copy
    MakeTickets(shop2_, 200, 1);
    AddOk(shop1_);
    AddOk(shop2_);
    MakeTickets(shop1_, 102, 3);  // replicated
    MakeTickets(shop2_, 201, 1);
    // After this update shop 2's ticket 201 has pay_flag '0', so the head office must show
    // 200:1,201:0.
    AdminConnection(shop2_.Access(), "ipdb").Exec("UPDATE tbl_ticket SET pay_flag = '0' WHERE csn = 201");
    CaughtUp(shop1_);
    CaughtUp(shop2_);

    EXPECT_EQ(AtOffice("SELECT GROUP_CONCAT(csn ORDER BY csn) FROM shop_1.tbl_ticket"),
              "100,101,102,103,104");
    EXPECT_EQ(AtOffice("SELECT GROUP_CONCAT(user_csn ORDER BY user_csn) FROM shop_1.tbl_pay_record"),
              "S100,S101,S102,S103,S104");
    EXPECT_EQ(AtOffice("SELECT GROUP_CONCAT(CONCAT(csn, ':', pay_flag) ORDER BY csn) FROM shop_2.tbl_ticket"),
              "200:1,201:0");
    // Shop 2 made two pay records, one for ticket 200 and one for 201.
    EXPECT_EQ(AtOffice("SELECT COUNT(*) FROM shop_2.tbl_pay_record"), "2");
    EXPECT_EQ(AtOffice("SELECT COUNT(*) FROM ipdb.tbl_ticket"), "0")
        << "the head office's own data stay its own";
    for (int shop : {1, 2}) {
        chain::ChannelState state = StateOf(shop);
        EXPECT_TRUE(state.Running()) << chain::DescribeChannel(state);
        // 16 characters cover "shop N: running," for a one-digit N.
        EXPECT_EQ(chain::DescribeChannel(state).substr(0, 16), "shop " + std::to_string(shop) + ": running,");
    }
}

TEST_F(ChainTest, AShopsSchemaAtTheHeadOfficeRefusesWritesOfAnyone) {
    MakeTickets(shop1_, 1, 1);
    AddOk(shop1_);
    const char* writes[] = {
        "INSERT INTO shop_1.tbl_ticket (csn) VALUES (9)",
        "UPDATE shop_1.tbl_pay_record SET actual_fee = 0",
        "DELETE FROM shop_1.tbl_ticket",
        "INSERT INTO shop_1.tbl_sys_log (user_id, memo) VALUES ('x', 'y')",
    };
    for (const char* sql : writes) {
        // Each write gets its own connection as the head office's user over its socket and must
        // fail with the trigger's message naming shop 1.
        MYSQL* handle = mysql_init(nullptr);
        storetest::ServerAccess access = office_.Access();
        ASSERT_NE(mysql_real_connect(handle, nullptr, access.user.c_str(), nullptr, nullptr, 0,
                                     access.socket.c_str(), 0),
                  nullptr);
        EXPECT_NE(mysql_query(handle, sql), 0) << sql;
        EXPECT_STREQ(mysql_error(handle), "shop 1's data are read-only at the head office") << sql;
        mysql_close(handle);
    }
    // The one pay record made before adding still holds its 1.5 after all four attempts.
    EXPECT_EQ(AtOffice("SELECT CONCAT(COUNT(*), ' ', SUM(actual_fee)) FROM shop_1.tbl_pay_record"), "1 1.5");
    // The shop's own rows still arrive.
    MakeTickets(shop1_, 2, 1);
    CaughtUp(shop1_);
    EXPECT_EQ(AtOffice("SELECT COUNT(*) FROM shop_1.tbl_ticket"), "2");
}

TEST_F(ChainTest, AShopCutOffForAWhileCatchesUpWithEveryRowExactlyOnce) {
    AddOk(shop1_);
    AddOk(shop2_);
    MakeTickets(shop1_, 1, 2);
    CaughtUp(shop1_);
    // The line goes down: the head office is away while the shop works on and restarts.
    ASSERT_TRUE(office_.Stop());
    MakeTickets(shop1_, 3, 2);
    ASSERT_TRUE(shop1_.Stop());
    ASSERT_TRUE(shop1_.Start());
    MakeTickets(shop1_, 5, 2);
    ASSERT_TRUE(office_.Start());
    std::string error;
    // The head office's server restarted, so CChainOffice opens its connection again.
    ASSERT_TRUE(chainOffice_->Connect(&error)) << error;
    MakeTickets(shop1_, 7, 1);
    CaughtUp(shop1_);
    // Tickets 1-7 each appear once, whether made before the outage, during it, across the shop's
    // restart or after.
    EXPECT_EQ(AtOffice("SELECT GROUP_CONCAT(csn ORDER BY csn) FROM shop_1.tbl_ticket"), "1,2,3,4,5,6,7");
    EXPECT_EQ(AtOffice("SELECT COUNT(*) FROM shop_1.tbl_pay_record"), "7");
    EXPECT_EQ(AtOffice("SELECT COUNT(*) FROM ipdb.tbl_ticket"), "0")
        << "after a restart the rows went astray";

    // And the other way round: the shop's server is away and comes back.
    ASSERT_TRUE(shop2_.Stop());
    // Waits until the head office's channel to shop 2 reports the stopped server.
    chain::ChannelState away = StateWithError(2);
    EXPECT_NE(away.error.find("cannot be reached"), std::string::npos) << away.error;
    ASSERT_TRUE(shop2_.Start());
    MakeTickets(shop2_, 1, 3);
    CaughtUp(shop2_);
    EXPECT_EQ(AtOffice("SELECT GROUP_CONCAT(csn ORDER BY csn) FROM shop_2.tbl_ticket"), "1,2,3");
}

TEST_F(ChainTest, AddingRefusesAShopNumberInUseAndACopyOfAnotherShop) {
    AddOk(shop1_);
    // One copy of shop 2 serves every refused case; notACopy holds a single SELECT and nothing
    // from a dump.
    std::string copyOfShop2 = Dump(shop2_);
    std::string notACopy = dir_ / "notes.sql";
    std::ofstream(notACopy) << "SELECT 1;\n";
    struct Case {
        int shop;
        std::string file;
        int result;
        std::string message;
    } cases[] = {
        {1, copyOfShop2, 2, "shop 1 is already in the chain"},
        {3, copyOfShop2, 0, copyOfShop2 + " was taken at shop 2, not at shop 3"},
        {3, notACopy, 0, notACopy + " is not a shop's copy for the chain (k4200-chain dump makes one)"},
        {1000, copyOfShop2, 0, "the shop number must be one of 1-999"},
    };
    // Each case must give its result and exact message; afterwards one shop_ schema and one
    // channel, to shop 1's port, must remain.
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(chainOffice_->AddShop({c.shop, "127.0.0.1", shop2_.Port(), Password(2)}, c.file, &message),
                  c.result)
            << c.shop;
        EXPECT_EQ(message, c.message);
    }
    // The underscore is escaped so LIKE matches a literal shop_ prefix.
    EXPECT_EQ(AtOffice("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name LIKE 'shop\\_%'"),
              "1");
    std::vector<chain::ChannelState> channels;
    std::string error;
    ASSERT_TRUE(chainOffice_->Channels(&channels, &error));
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].port, shop1_.Port());
}

TEST_F(ChainTest, ABrokenChannelShowsItsCauseAndTheOtherKeepsRunning) {
    AddOk(shop1_);
    std::string message;
    // AddShop still returns 1 for a wrong password; the refusal shows only later in the channel's
    // state.
    ASSERT_EQ(Add(shop2_, &message, "a wrong password"), 1) << message;
    chain::ChannelState broken = StateWithError(2);
    EXPECT_FALSE(broken.Running());
    EXPECT_NE(chain::DescribeChannel(broken).find("last error: the shop refused the replication password"),
              std::string::npos)
        << chain::DescribeChannel(broken);
    MakeTickets(shop1_, 1, 2);
    CaughtUp(shop1_);
    EXPECT_EQ(AtOffice("SELECT COUNT(*) FROM shop_1.tbl_ticket"), "2");
    EXPECT_TRUE(StateOf(1).Running());

    // A row of the shop that is already at the head office stops that channel with its cause.
    AdminConnection(shop1_.Access(), "ipdb").Exec("INSERT INTO tbl_phone (phone_id) VALUES (77)");
    CaughtUp(shop1_);
    AdminConnection office(office_.Access());
    ASSERT_TRUE(office.Exec("DROP TRIGGER shop_1.k4200_ro_d_tbl_phone"));
    ASSERT_TRUE(office.Exec("DELETE FROM shop_1.tbl_phone WHERE phone_id = 77"));
    AdminConnection(shop1_.Access(), "ipdb").Exec("UPDATE tbl_phone SET phone_id = 78 WHERE phone_id = 77");
    chain::ChannelState stopped = StateWithError(1);
    EXPECT_NE(stopped.error.find("a row the shop changed is missing at the head office"), std::string::npos)
        << stopped.error;

    // Removing the broken shop leaves no trace of it.
    ASSERT_TRUE(chainOffice_->RemoveShop(2, &message)) << message;
    EXPECT_EQ(message, "shop 2 removed");
    EXPECT_EQ(AtOffice("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = 'shop_2'"), "0");
    EXPECT_EQ(testsupport::ReadFile(optionFile_).find("shop2"), std::string::npos);
    EXPECT_NE(testsupport::ReadFile(optionFile_).find("shop1.replicate_rewrite_db=ipdb->shop_1"),
              std::string::npos);
    EXPECT_FALSE(chainOffice_->RemoveShop(2, &message));
    EXPECT_EQ(message, "shop 2 is not in the chain");
}

TEST_F(ChainTest, TheHeadOfficesDayIncomeIsTheSumOfTheShopsOwnFigures) {
    AddOk(shop1_);
    AddOk(shop2_);
    // fen; each shop's operators, and records just outside the day on either side
    struct Record {
        ChainServer* shop;
        const char* csn;
        const char* oper;
        const char* fee;
        const char* date;
    } records[] = {
        {&shop1_, "A1", "ipdb", "1250", "2026-03-01 00:00:00"},
        {&shop1_, "A2", "zhang", "300", "2026-03-01 13:05:00"},
        {&shop1_, "A3", "ipdb", "999", "2026-03-02 00:00:00"},
        {&shop2_, "B1", "li", "705", "2026-03-01 23:59:59"},
        {&shop2_, "B2", "li", "45", "2026-02-28 23:59:59"},
        {&shop2_, "B3", "ipdb", "100", "2026-03-01 08:00:00"},
    };
    // For 2026-03-01 shop 1 counts A1 at midnight and A2, 1250 + 300 = 1550, but not A3 at the
    // next midnight. Shop 2 counts B1 at 23:59:59 and B3, 705 + 100 = 805, but not B2 of the day
    // before. The records of every operator count.
    for (const Record& r : records) {
        ASSERT_TRUE(
            AdminConnection(r.shop->Access(), "ipdb")
                .Exec(std::string(
                          "INSERT INTO tbl_pay_record (user_csn, user_id, phone_id, actual_fee, oper_date) "
                          "VALUES ('") +
                      r.csn + "', '" + r.oper + "', 1, " + r.fee + ", '" + r.date + "')"));
    }
    CaughtUp(shop1_);
    CaughtUp(shop2_);

    std::vector<chain::ShopIncome> incomes;
    Money total;
    std::string error;
    // ChainDayIncome reads both shops' schemas at the head office; each figure must equal
    // DayIncome on the shop's own server, and the total must equal their sum.
    ASSERT_TRUE(chain::ChainDayIncome(office_.Param(), {1, 2}, "2026-03-01", &incomes, &total, &error))
        << error;
    ASSERT_EQ(incomes.size(), 2u);
    Money own[2];
    for (int i = 0; i < 2; ++i) {
        std::size_t count = 0;
        ASSERT_TRUE(
            chain::DayIncome((i == 0 ? shop1_ : shop2_).Param(), "2026-03-01", &own[i], &count, &error))
            << error;
        EXPECT_EQ(incomes[i].income, own[i]) << "shop " << i + 1;
        EXPECT_EQ(incomes[i].records, count);
    }
    EXPECT_EQ(own[0].FenValue(), 1550);
    EXPECT_EQ(own[1].FenValue(), 805);
    EXPECT_EQ(total, own[0] + own[1]);

    // A date that does not exist fails with a message naming it.
    EXPECT_FALSE(chain::ChainDayIncome(office_.Param(), {1}, "2026-02-30", &incomes, &total, &error));
    EXPECT_EQ(error, "2026-02-30 is not a date (YYYY-MM-DD)");
}

// The command as the owner uses it, each side with its own settings store naming its database.
TEST_F(ChainTest, TheCommandJoinsAShopAndTheHeadOfficeAddsWatchesAndSumsIt) {
    std::string program = dir_ / "k4200-chain";
    std::filesystem::copy_file(K4200_CHAIN_TOOL, program);
    // Each side's settings store lives in its own folder named by K4200_REGISTRY and points at
    // that server's socket, user and the database ipdb.
    auto useSettingsOf = [&](ChainServer& server, const std::string& name) {
        setenv("K4200_REGISTRY", (dir_ / name).c_str(), 1);
        ASSERT_TRUE(settings::SetUnix_Socket(server.Access().socket));
        ASSERT_TRUE(settings::SetUserName(server.Access().user));
        ASSERT_TRUE(settings::SetDataBase("ipdb"));
    };
    useSettingsOf(shop1_, "shop-settings");
    // join 1 must leave the settings as shop number 1 and the replication account usable with the
    // password that the password command prints.
    testsupport::RunResult join = testsupport::Run(program, {"join", "1"});
    ASSERT_EQ(join.exitCode, 0) << join.output;
    EXPECT_EQ(settings::ShopNumber(), 1);
    EXPECT_FALSE(settings::HeadOffice()) << "a shop's K4200 keeps its booths";
    testsupport::RunResult shown = testsupport::Run(program, {"password"});
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    // The first line of the password command's output is the password.
    std::string password = shown.output.substr(0, shown.output.find('\n'));
    EXPECT_EQ(password.size(), 24u);
    EXPECT_NE(settings::ReplPassword(), password) << "the password is kept scrambled";
    EXPECT_EQ(UnscramblePassword(settings::ReplPassword()), password);
    // The shop lets the head office in with it.
    MYSQL* handle = mysql_init(nullptr);
    // The shop's server must accept the replication user with that password over TCP.
    EXPECT_NE(mysql_real_connect(handle, "127.0.0.1", chain::kReplicationUser, password.c_str(), nullptr,
                                 static_cast<unsigned>(shop1_.Port()), nullptr, 0),
              nullptr)
        << mysql_error(handle);
    mysql_close(handle);
    MakeTickets(shop1_, 1, 2);
    std::string copy = dir_ / "copy.sql";
    testsupport::RunResult dump = testsupport::Run(program, {"dump", copy});
    ASSERT_EQ(dump.exitCode, 0) << dump.output;

    useSettingsOf(office_, "office-settings");
    std::string secret = dir_ / "secret";
    testsupport::WriteFile(secret, password + "\n");
    std::vector<std::string> add = {"add", "1", "127.0.0.1", std::to_string(shop1_.Port()), copy};
    // add gets the password from the secret file given to Run, not from its arguments.
    testsupport::RunResult added = testsupport::Run(program, add, secret);
    EXPECT_EQ(added.exitCode, 0) << added.output;
    EXPECT_TRUE(settings::HeadOffice()) << "the head office's K4200 shows its shops from now on";
    testsupport::RunResult again = testsupport::Run(program, add, secret);
    // Adding the same shop again exits with 1 and the message for a shop already in the chain.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("shop 1 is already in the chain"), std::string::npos) << again.output;
    MakeTickets(shop1_, 3, 1);
    CaughtUp(shop1_);
    EXPECT_EQ(testsupport::Run(program, {"list"}).output,
              "shop 1  127.0.0.1:" + std::to_string(shop1_.Port()) + "  schema shop_1\n");
    EXPECT_EQ(testsupport::Run(program, {"status"}).output.substr(0, 17), "shop 1: running, ");
    // Three records of 1.5 fen each, rounded to whole fen one by one.
    const std::string income = testsupport::Run(program, {"income", "2026-01-02"}).output;
    // Tickets 1-3 each pay 1.5, which rounds to 2 one by one, so 6 shows as 0.06 over 3 records;
    // the comparison stops at the state column.
    EXPECT_EQ(income.substr(0, income.find("\trunning\t")),
              "shop\tincome\trecords\tstate\tseconds_behind\tas_of\tnote\n1\t0.06\t3")
        << income;
    // The last line is the total, with every column after the record count empty.
    EXPECT_EQ(income.substr(income.rfind('\n', income.size() - 2) + 1), "total\t0.06\t3\t\t\t\t\n");
    testsupport::RunResult removed = testsupport::Run(program, {"remove", "1"});
    EXPECT_EQ(removed.output, "shop 1 removed\n");
    // After removal status reports an empty chain, and K4200_REGISTRY is unset for the tests that
    // follow.
    EXPECT_EQ(testsupport::Run(program, {"status"}).output, "no shops in the chain\n");
    unsetenv("K4200_REGISTRY");
}

}  // namespace
