// The chain's tariff: published at the head office, replicated to the shops that follow it and
// put to use by their running programs; a head office and two shops, each its own server, in a
// network namespace of this test's own (the link program's ports are fixed).
#include "chain/chainoffice.h"
#include "chain/chaintariff.h"
#include "chain/chaintarifffollower.h"
#include "chain/shopside.h"
#include "chain/tests/chainserver.h"
#include "common/settings.h"
#include "tariff/crate.h"
#include "tariff/ratequery.h"
#include "tools/k4200-link/tests/linkinstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using storetest::AdminConnection;
using testsupport::RunResult;
using namespace std::chrono_literals;

// Polls until ok() holds, for up to a minute (a channel retries a lost line every 10 s).
bool Eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit = 60s) {
    // Checks until the deadline and then once more, so a condition that comes true during the last
    // sleep still counts.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ok()) return true;
        std::this_thread::sleep_for(200ms);
    }
    return ok();
}

// The first value of a query, or "" when it fails (a table that has not arrived yet).
std::string ValueAt(const database_param& server, const std::string& sql) {
    CSqlSession session;
    std::vector<CSqlSession::Row> rows;
    // A failed connection, a failed query and an empty result all give "", so a caller can poll
    // for a table that has not arrived yet.
    if (!session.Connect(server) || !session.Query(sql, &rows) || rows.empty()) return "";
    return rows.at(0).begin()->second;
}

// The value of name=... in a line of k4200-rate or k4200-link.
std::string Field(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(name + "=");
    if (at == std::string::npos) return "<none>";
    const std::size_t begin = at + name.size() + 1;
    return text.substr(begin, text.find_first_of(" \n", begin) - begin);
}

// A shop's program stand-in: the follower with an engine of its own, as K4200 runs them.
class ShopProgram {
public:
    // The follower's reload callback passes the result of engine_.Reload() on to done, and every
    // line it reports is appended to lines_ under lock_.
    ShopProgram(const database_param& shop, const std::string& dataFolder)
        : engine_(dataFolder + "/", shop, 30),
          follower_(
              shop, 300ms, [this](TariffReloadDone done) { done(engine_.Reload()); },
              [this](const std::string& line) {
                  std::lock_guard<std::mutex> guard(lock_);
                  lines_ += line + "\n";
              }) {
        // The follower starts only after engine_, lock_ and lines_ are built, because its
        // callbacks use them.
        follower_.Start();
    }
    ~ShopProgram() { follower_.Stop(); }

    bool Said(const std::string& text) {
        return Eventually([&] {
            std::lock_guard<std::mutex> guard(lock_);
            return lines_.find(text) != std::string::npos;
        });
    }
    std::string Lines() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    // What the running engine charges for a call, in fen.
    long Fee(const std::string& called, std::uint32_t seconds) {
        CallTicket rated;
        // Fee for 61 s to 010 at 0.30 a minute: two started minutes give 60 fen, rounded to a
        // whole fen from total_fee.
        engine_.SortingBDR(ratequery::EndedCall(called, seconds), rated, nullptr);
        return std::lround(rated.total_fee);
    }

private:
    CRate engine_;
    std::mutex lock_;  // guards lines_
    std::string lines_;
    // follower_ is declared last, so it is built after and destroyed before the members its
    // callbacks touch. Its Stop in the destructor runs first of all.
    CChainTariffFollower follower_;
};

class ChainTariffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The head office's tariff: 010 by the minute, 020 by formula 1 (0.50 for the first
        // three minutes); the shops' own: 010 at 0.20.
        ASSERT_TRUE(AdminConnection(office_.Access(), "ipdb")
                        .Exec("INSERT INTO tbl_cgrp VALUES ('010', 'TH003', 0.30, '北京'), "
                              "('020', 'TH004', 0.40, '广州')"));
        AdminConnection office(office_.Access(), "ipdb");
        // Formula 1 prices 020 calls through TH004, because tbl_rule maps TH004 to it.
        ASSERT_TRUE(office.Exec("INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1)"));
        ASSERT_TRUE(office.Exec("INSERT INTO tbl_rule VALUES ('TH004', 1)"));
        ASSERT_TRUE(office.Exec("INSERT INTO tbl_mobile VALUES ('1390101', '北京')"));
        // Each shop's own 010 price of 0.20 tells, in every test, whether a shop prices by the
        // chain or by itself: 61 s costs 40 fen on its own tariff and 60 on the chain's.
        for (ChainServer* shop : {&shop1_, &shop2_}) {
            ASSERT_TRUE(AdminConnection(shop->Access(), "ipdb")
                            .Exec("INSERT INTO tbl_cgrp VALUES ('010', 'TH003', 0.20, '本店')"));
        }
        // Chain runs this copy in dir_ rather than K4200_CHAIN_TOOL itself.
        std::filesystem::copy_file(K4200_CHAIN_TOOL, dir_ / "k4200-chain");
    }

    // Runs k4200-chain as the owner at server, with that instance's settings store.
    RunResult Chain(ChainServer& server, const std::vector<std::string>& args,
                    const std::string& input = "") {
        UseSettingsOf(server);
        std::string file;
        // Input is written with a trailing newline and handed to the run. Empty input leaves file
        // empty and writes nothing.
        if (!input.empty()) {
            file = dir_ / "input";
            testsupport::WriteFile(file, input + "\n");
        }
        return testsupport::Run(dir_ / "k4200-chain", args, file);
    }

    void UseSettingsOf(ChainServer& server) {
        // Each server gets its own settings store, named by its shop number (0 for the office).
        // Settings read afterwards in the test process come from the last server used.
        setenv("K4200_REGISTRY", (dir_ / ("settings-" + std::to_string(server.Shop()))).c_str(), 1);
        ASSERT_TRUE(settings::SetUnix_Socket(server.Access().socket));
        ASSERT_TRUE(settings::SetUserName(server.Access().user));
        ASSERT_TRUE(settings::SetDataBase("ipdb"));
        ASSERT_TRUE(settings::SetShopNumber(server.Shop()));
    }

    // The head office's database keeps the log for the shops from its first publishing on,
    // once restarted.
    void PublishFirst() {
        // The first publish is expected to fail with exit code 1 and ask for a restart. After the
        // office is stopped and started, the same command must produce version 1.
        RunResult first = Chain(office_, {"tariff", "publish"});
        ASSERT_EQ(first.exitCode, 1) << first.output;
        ASSERT_NE(first.output.find("restart it (k4200-db stop, then k4200-db start) and publish again"),
                  std::string::npos)
            << first.output;
        ASSERT_TRUE(office_.Stop());
        ASSERT_TRUE(office_.Start());
        Publish(1);
    }

    void Publish(int version) {
        RunResult published = Chain(office_, {"tariff", "publish"});
        ASSERT_EQ(published.exitCode, 0) << published.output;
        // rfind at position 0 tests that the output begins with "chain tariff N of ".
        ASSERT_EQ(published.output.rfind("chain tariff " + std::to_string(version) + " of ", 0), 0u)
            << published.output;
    }

    void Follow(ChainServer& shop) {
        // The first line of the office's password output becomes the input of the shop's follow
        // command, which connects to the office's loopback port.
        RunResult password = Chain(office_, {"password"});
        ASSERT_EQ(password.exitCode, 0) << password.output;
        RunResult follow = Chain(shop, {"follow", "127.0.0.1", std::to_string(office_.Port())},
                                 password.output.substr(0, password.output.find('\n')));
        ASSERT_EQ(follow.exitCode, 0) << follow.output;
        EXPECT_TRUE(settings::ChainTariff());
    }

    // k4200-rate at the shop: rate and fee in fen of a call of seconds to called.
    std::string Rate(ChainServer& shop, const std::string& called, int seconds) {
        UseSettingsOf(shop);
        const std::string folder = dir_ / ("rate-" + std::to_string(shop.Shop()));
        std::filesystem::create_directories(folder);
        // Each shop runs the rate tool copied into a folder of its own, under that shop's
        // settings.
        RunResult r = testsupport::RunCopied(K4200_RATE_TOOL, folder, {called, std::to_string(seconds)});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return Field(r.output, "rate") + " " + Field(r.output, "total_fee");
    }

    std::string Status(ChainServer& server) { return Chain(server, {"status"}).output; }

    database_param ShopParam(ChainServer& shop) { return shop.Param("ipdb"); }

    testsupport::TempDir dir_;
    ChainServer office_{0};
    ChainServer shop1_{1};
    ChainServer shop2_{2};
};

TEST_F(ChainTariffTest, APublishedTariffPricesTheNextCallInBothShopsWithoutARestart) {
    PublishFirst();
    EXPECT_NE(Status(office_).find("chain tariff 1 of "), std::string::npos);
    Follow(shop1_);
    Follow(shop2_);

    // Shop 1 runs its link program with a box; shop 2 its engine in this process.
    AdminConnection(shop1_.Access(), "ipdb")
        .Exec(
            "INSERT INTO tbl_eia_info VALUES ('BOX-A', 1, 8); INSERT INTO tbl_phone VALUES (1, 'BOX-A', 0, "
            "'801')");
    // Shop 1 gets box BOX-A with phone 1 on its port 0 before its link program starts.
    linktest::LinkInstance instance(ShopParam(shop1_));
    ASSERT_TRUE(settings::SetChainTariff(true));
    auto box = linktest::StartEiabox({"BOX-A,127.0.0.2,8"});
    ChildProcess& link = instance.Start();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51 online", linktest::kWait)) << link.Output();
    ShopProgram shop2(ShopParam(shop2_), dir_ / "shop2-data");

    ASSERT_TRUE(link.WaitLine("chain tariff 1 in use", 30s)) << link.Output();
    ASSERT_TRUE(shop2.Said("chain tariff 1 in use")) << shop2.Lines();
    // The lambda sends a 3-second call on port 0 and returns the fee from its end line, or the
    // link output if no call ended.
    auto call = [&](const char* called) {
        // Only lines after this point are searched, so the end line of an earlier call cannot be
        // matched.
        const std::size_t from = link.Lines();
        box->Send(std::string("call BOX-A 0 ") + called + " 3");
        const auto end = link.WaitLine("end BOX-A port=0", linktest::kWait, from);
        return end ? Field(*end, "fee") : std::string("no call ended: ") + link.Output();
    };
    // A 3-second 010 call costs one minute at the chain's 0.30, not the shop's 0.20.
    EXPECT_EQ(call("0101234"), "0.30") << "shop 1's call is priced by the chain's tariff";
    EXPECT_EQ(call("0201234"), "0.50") << "the chain's rule and formula came along";
    // 61 s makes two minutes at 0.30, which is 60 fen.
    EXPECT_EQ(shop2.Fee("0101234", 61), 60);
    for (ChainServer* shop : {&shop1_, &shop2_}) {
        EXPECT_EQ(Rate(*shop, "0101234", 61), "30 60") << "shop " << shop->Shop();
        // The query's three parts come back as one space-separated string. The check holds
        // tbl_mobile to the chain's single row and the TH codes to ten.
        EXPECT_EQ(
            AdminConnection(shop->Access(), "ipdb")
                .Scalar("SELECT CONCAT((SELECT COUNT(*) FROM tbl_mobile), ' ', "
                        "(SELECT COUNT(*) FROM tbl_param_code WHERE param_code LIKE 'TH%'), ' ', "
                        "(SELECT COUNT(*) FROM tbl_param_code))"),
            "1 10 " + AdminConnection(shop->Access(), "ipdb").Scalar("SELECT COUNT(*) FROM tbl_param_code"))
            << "the shop's other codes stay";
    }

    // The head office raises 010 and adds 021; the next call in each shop costs the new price.
    ASSERT_TRUE(AdminConnection(office_.Access(), "ipdb")
                    .Exec("UPDATE tbl_cgrp SET rate = 0.50 WHERE user_no = '010'; "
                          "INSERT INTO tbl_cgrp VALUES ('021', 'TH003', 0.60, '上海')"));
    // The office now prices three prefixes: 010 at 0.50, 020 and 021 at 0.60. Version 2 therefore
    // reports prefixes=3.
    Publish(2);
    ASSERT_TRUE(link.WaitLine("chain tariff 2 in use: prefixes=3", 30s)) << link.Output();
    ASSERT_TRUE(shop2.Said("chain tariff 2 in use: prefixes=3")) << shop2.Lines();
    EXPECT_EQ(call("0101234"), "0.50");
    // 61 s to 021 makes two minutes at 0.60, which is 120 fen.
    EXPECT_EQ(shop2.Fee("0211234", 61), 120);
    for (ChainServer* shop : {&shop1_, &shop2_}) EXPECT_EQ(Rate(*shop, "0211234", 61), "60 120");
    EXPECT_NE(Status(shop1_).find("running; received 2 of "), std::string::npos) << Status(shop1_);
    EXPECT_NE(Status(shop1_).find(", in use 2"), std::string::npos) << Status(shop1_);
    // Only the newest version is kept at the head office and in the shops' received copies.
    for (ChainServer* server : {&office_, &shop1_, &shop2_}) {
        // CONCAT of MIN and MAX gives "22" only when every row left is version 2.
        EXPECT_EQ(AdminConnection(server->Access())
                      .Scalar("SELECT CONCAT(MIN(version), MAX(version)) FROM k4200_tariff.tbl_cgrp"),
                  "22");
    }
}

TEST_F(ChainTariffTest, AShopThatKeepsItsOwnTariffIsNotChangedAndMayEditIt) {
    PublishFirst();
    Follow(shop1_);
    Follow(shop2_);
    // own-tariff runs under shop 2's settings, so the ChainTariff check below reads shop 2's
    // store.
    RunResult own = Chain(shop2_, {"own-tariff"});
    ASSERT_EQ(own.exitCode, 0) << own.output;
    EXPECT_FALSE(settings::ChainTariff());
    EXPECT_EQ(Status(shop2_), "shop 2: own tariff (the shop does not follow the chain's tariff)\n");

    ShopProgram shop1(ShopParam(shop1_), dir_ / "shop1-data");
    ShopProgram shop2(ShopParam(shop2_), dir_ / "shop2-data");
    ASSERT_TRUE(shop1.Said("chain tariff 1 in use")) << shop1.Lines();
    Publish(2);
    ASSERT_TRUE(shop1.Said("chain tariff 2 in use")) << shop1.Lines();
    // Publish 2 changed no price, so shop 1 still charges 0.30 a minute: 61 s costs 60.
    EXPECT_EQ(Rate(shop1_, "0101234", 61), "30 60");
    // Shop 2 keeps its own 0.20: 61 s costs 40.
    EXPECT_EQ(Rate(shop2_, "0101234", 61), "20 40");
    // Shop 2 received neither the chain's rule nor the replicated tariff schema.
    EXPECT_EQ(AdminConnection(shop2_.Access(), "ipdb").Scalar("SELECT COUNT(*) FROM tbl_rule"), "0");
    EXPECT_EQ(AdminConnection(shop2_.Access())
                  .Scalar("SELECT COUNT(*) FROM information_schema.schemata WHERE "
                          "schema_name = 'k4200_tariff'"),
              "0");
    EXPECT_EQ(shop2.Fee("0101234", 61), 40);
}

TEST_F(ChainTariffTest, AShopCutOffFromTheHeadOfficeKeepsItsLastTariffAndCatchesUp) {
    PublishFirst();
    Follow(shop1_);
    auto program = std::make_unique<ShopProgram>(ShopParam(shop1_), dir_ / "shop1-data");
    ASSERT_TRUE(program->Said("chain tariff 1 in use")) << program->Lines();

    // The head office is away: the shop says so and prices by the tariff it has.
    ASSERT_TRUE(office_.Stop());
    CSqlSession shop;
    ASSERT_TRUE(shop.Connect(ShopParam(shop1_)));
    chain::TariffChannelState state;
    // Polls until the shop's tariff channel records an error, which comes after the office stops.
    EXPECT_TRUE(Eventually([&] {
        std::string error;
        return chain::TariffChannel(shop, &state, &error) && !state.error.empty();
    }));
    EXPECT_NE(chain::DescribeTariffChannel(state).find(
                  "last error: the head office's database server cannot be reached"),
              std::string::npos)
        << chain::DescribeTariffChannel(state);
    // Nothing newer than version 1 was applied while the office was down, and pricing stays at
    // 0.30.
    EXPECT_EQ(state.applied, 1);
    EXPECT_EQ(Rate(shop1_, "0101234", 61), "30 60");
    EXPECT_EQ(program->Fee("0101234", 61), 60);

    // Back again, it publishes 2; then the shop is away (its program too) while 3 is published.
    ASSERT_TRUE(office_.Start());
    ASSERT_TRUE(AdminConnection(office_.Access(), "ipdb")
                    .Exec("UPDATE tbl_cgrp SET rate = 0.70 WHERE user_no = '010'"));
    Publish(2);
    ASSERT_TRUE(program->Said("chain tariff 2 in use")) << program->Lines();
    EXPECT_EQ(program->Fee("0101234", 61), 140);
    // Resetting the pointer stops the follower before shop 1's server goes down.
    program.reset();
    ASSERT_TRUE(shop1_.Stop());
    // Version 3 sets 0.80, so a 61-second call costs 160 fen once the shop catches up.
    ASSERT_TRUE(AdminConnection(office_.Access(), "ipdb")
                    .Exec("UPDATE tbl_cgrp SET rate = 0.80 WHERE user_no = '010'"));
    Publish(3);
    ASSERT_TRUE(shop1_.Start());
    // The channel's filter outlived the restart.
    std::vector<CSqlSession::Row> channel;
    // The session reconnects because shop 1's server was restarted.
    ASSERT_TRUE(shop.Connect(ShopParam(shop1_)));
    ASSERT_TRUE(shop.Query("SHOW SLAVE 'chain' STATUS", &channel)) << shop.Error();
    ASSERT_EQ(channel.size(), 1u);
    // The replication filter still admits only the k4200_tariff tables after the restart.
    EXPECT_EQ(channel[0]["Replicate_Wild_Do_Table"], "k4200_tariff.%");
    program = std::make_unique<ShopProgram>(ShopParam(shop1_), dir_ / "shop1-data");
    ASSERT_TRUE(program->Said("chain tariff 3 in use")) << program->Lines();
    EXPECT_EQ(program->Fee("0101234", 61), 160);
    EXPECT_EQ(Rate(shop1_, "0101234", 61), "80 160");
}

TEST_F(ChainTariffTest, TheHeadOfficeMakesATableAShopCreatedLaterReadOnly) {
    // Only shop 1 is added to the chain in this test.
    for (ChainServer* shop : {&shop1_}) {
        CSqlSession session;
        ASSERT_TRUE(session.Connect(shop->Param()));
        std::string error;
        ASSERT_TRUE(chain::CreateReplicationAccount(session, "shop-secret", &error)) << error;
    }
    std::string dump = dir_ / "shop1.sql", error, message;
    ASSERT_TRUE(chain::DumpForChain(shop1_.Param(), dump, &error)) << error;
    AdminConnection office(office_.Access());
    chain::CChainOffice chainOffice(office_.Param(),
                                    chain::ChainOptionFile(office.Scalar("SELECT @@datadir")));
    ASSERT_TRUE(chainOffice.Connect(&error)) << error;
    ASSERT_EQ(chainOffice.AddShop({1, "127.0.0.1", shop1_.Port(), "shop-secret"}, dump, &message), 1)
        << message;

    // A table made at the shop after the copy arrives over its channel without the refusals.
    ASSERT_TRUE(AdminConnection(shop1_.Access(), "ipdb")
                    .Exec("CREATE TABLE tbl_later (id INT PRIMARY KEY); INSERT INTO tbl_later VALUES (1)"));
    ASSERT_TRUE(
        Eventually([&] { return ValueAt(office_.Param(), "SELECT COUNT(*) FROM shop_1.tbl_later") == "1"; }));
    // Before any status run, the office can still write to the new table; the row is removed again
    // at once.
    EXPECT_TRUE(office.Exec("INSERT INTO shop_1.tbl_later VALUES (2)")) << "no refusal yet";
    ASSERT_TRUE(office.Exec("DELETE FROM shop_1.tbl_later WHERE id = 2"));

    // The first status run reports the late table and, as the refusals below show, leaves it
    // read-only.
    EXPECT_NE(Status(office_).find("shop_1.tbl_later arrived after its shop was added; made read-only\n"),
              std::string::npos);
    // A second status run no longer reports it.
    EXPECT_EQ(Status(office_).find("arrived after"), std::string::npos) << "said once";
    CSqlSession writer;
    ASSERT_TRUE(writer.Connect(office_.Param()));
    // Both an insert and a delete are refused with the shop's read-only message.
    for (const char* sql : {"INSERT INTO shop_1.tbl_later VALUES (3)", "DELETE FROM shop_1.tbl_later"}) {
        EXPECT_FALSE(writer.Exec(sql)) << sql;
        EXPECT_EQ(writer.Error(), "shop 1's data are read-only at the head office") << sql;
    }
    // The shop's own rows still arrive.
    ASSERT_TRUE(AdminConnection(shop1_.Access(), "ipdb").Exec("INSERT INTO tbl_later VALUES (4)"));
    // Row 2 was deleted and row 3 refused, so replication must bring the office to exactly "1,4".
    EXPECT_TRUE(Eventually(
        [&] { return office.Scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM shop_1.tbl_later") == "1,4"; }));
}

}  // namespace
