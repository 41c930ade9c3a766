// k4200-chain: a shop joins a chain, and the head office adds, lists, removes and watches its
// shops. The database servers replicate; this command only sets them up and reads their state.
//
// At a shop:
//   k4200-chain join SHOP-NUMBER    number the shop (1-999) and make its replication account
//   k4200-chain password            print the replication account's password
//   k4200-chain dump FILE           a consistent copy of the shop's data for the head office
//   k4200-chain follow HOST PORT    price calls by the tariff the head office at HOST:PORT
//                                   publishes (its replication password on standard input)
//   k4200-chain own-tariff          keep the shop's own tariff instead
//   k4200-chain status              whether the shop follows the chain's tariff, and which version
// At the head office:
//   k4200-chain add SHOP-NUMBER HOST PORT FILE   replicate the shop from its copy FILE; the
//                                   shop's replication password is read from standard input
//   k4200-chain list | status | remove SHOP-NUMBER
//   k4200-chain tariff publish      the head office's tariff becomes the chain's next version
//   k4200-chain income DAY | history FROM TO | shift DAY   [--shop N]  (history also [--phone P])
//                                   the day's income, the paid tickets of a period or the day's
//                                   shift takings of every shop (or shop N) and of the chain,
//                                   tab-separated, each shop with how current its data are
#include "chain/chainclock.h"
#include "chain/chainoffice.h"
#include "chain/csqlsession.h"
#include "chain/shopside.h"
#include "common/scrambler.h"
#include "common/settings.h"
#include "common/trace.h"
#include "store/readdbconfig.h"
#include "tools/k4200-chain/reportcommands.h"
#include "tools/k4200-chain/tariffcommands.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

AppTraceAndLog g_traceAndLog;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage() {
    std::fputs(
        "usage: k4200-chain join SHOP-NUMBER | password | dump FILE            (at a shop)\n"
        "       k4200-chain follow HOST PORT | own-tariff | status               (at a shop)\n"
        "       k4200-chain tariff publish                                 (at the head office)\n"
        "       k4200-chain add SHOP-NUMBER HOST PORT FILE | list | status | remove SHOP-NUMBER\n"
        "       k4200-chain income DAY | history FROM TO | shift DAY  [--shop N] [--phone P]\n"
        "                                                                 (at the head office)\n"
        "add reads the shop's replication password from standard input (k4200-chain password\n"
        "prints it at the shop); FILE is the copy k4200-chain dump wrote at the shop.\n",
        stderr);
    return kExitUsage;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "k4200-chain: %s\n", message.c_str());
    return kExitFailed;
}

// A whole number within [low, high], or -1.
int Number(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int n = std::stoi(text);
    return n >= low && n <= high ? n : -1;
}

bool LocalDatabase(database_param* param) {
    return ReadDbConfig(param) != 0;
}

int Join(int shop) {
    database_param local;
    if (!LocalDatabase(&local)) return Fail("the settings store names no database");
    CSqlSession session;
    if (!session.Connect(local)) return Fail("the shop's database cannot be opened: " + session.Error());
    std::string password = chain::NewReplicationPassword();
    if (password.empty()) return Fail("no random password could be made");
    std::string error;
    if (!chain::CreateReplicationAccount(session, password, &error)) {
        return Fail("the replication account could not be made: " + error);
    }
    if (!chain::StartShopClock(session, &error))
        return Fail("the shop's clock for the chain could not be started: " + error);
    if (!settings::SetReplPassword(ScramblePassword(password)) || !settings::SetShopNumber(shop)) {
        return Fail("the settings store could not be written");
    }
    std::printf(
        "shop %d joined the chain; restart the database (k4200-db stop, then k4200-db start) so that it\n"
        "keeps the binary log the head office reads\n",
        shop);
    return 0;
}

int Password() {
    bool ok = false;
    std::string password = UnscramblePassword(settings::ReplPassword(), &ok);
    if (!ok || password.empty()) return Fail("this shop has not joined a chain (k4200-chain join)");
    std::printf("%s\n", password.c_str());
    return 0;
}

int Dump(const std::string& file) {
    int shop = settings::ShopNumber();
    if (shop == 0) return Fail("this shop has not joined a chain (k4200-chain join)");
    database_param local;
    if (!LocalDatabase(&local)) return Fail("the settings store names no database");
    CSqlSession session;
    std::vector<CSqlSession::Row> rows;
    if (!session.Connect(local) ||
        !session.Query("SELECT @@log_bin AS on_, @@gtid_domain_id AS domain", &rows)) {
        return Fail("the shop's database cannot be opened: " + session.Error());
    }
    if (rows.at(0)["on_"] != "1" || rows.at(0)["domain"] != std::to_string(shop)) {
        return Fail("the database keeps no binary log for shop " + std::to_string(shop) +
                    " yet: restart it (k4200-db stop, then k4200-db start)");
    }
    std::string error;
    if (!chain::DumpForChain(local, file, &error)) return Fail("the copy failed: " + error);
    std::printf("copy of shop %d written to %s\n", shop, file.c_str());
    return 0;
}

int Office(const std::vector<std::string>& args) {
    database_param office;
    if (!LocalDatabase(&office)) return Fail("the settings store names no database");
    CSqlSession probe;
    std::vector<CSqlSession::Row> rows;
    if (!probe.Connect(office) || !probe.Query("SELECT @@datadir AS d", &rows)) {
        return Fail("the head office's database cannot be opened: " + probe.Error());
    }
    chain::CChainOffice chainOffice(office, chain::ChainOptionFile(rows.at(0)["d"]));
    std::string message;
    if (!chainOffice.Connect(&message)) return Fail(message);
    const std::string& command = args[0];
    if (command == "add") {
        int shop = Number(args[1], 1, 999);
        int port = Number(args[3], 1, 65535);
        if (shop < 0) return Fail("the shop number must be one of 1-999");
        if (port < 0) return Fail("the port must be one of 1-65535");
        std::string password;
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
        int result = chainOffice.AddShop({shop, args[2], port, password}, args[4], &message);
        if (result != 1) return Fail(message);
        std::printf("%s\n", message.c_str());
        // From its first shop on, the instance's K4200 opens as the head office.
        if (!settings::HeadOffice() && !settings::SetHeadOffice(true))
            return Fail("the shop was added, but the settings store could not be written");
        return 0;
    }
    if (command == "remove") {
        int shop = Number(args[1], 1, 999);
        if (shop < 0) return Fail("the shop number must be one of 1-999");
        if (!chainOffice.RemoveShop(shop, &message)) return Fail(message);
        std::printf("%s\n", message.c_str());
        return 0;
    }
    if (command == "status" && !tariffcommands::OfficeStatus()) return kExitFailed;
    std::vector<chain::ChannelState> channels;
    if (!chainOffice.Channels(&channels, &message)) return Fail(message);
    if (reportcommands::IsReport(args)) return reportcommands::Run(office, channels, args);
    if (channels.empty()) std::printf("no shops in the chain\n");
    for (const chain::ChannelState& c : channels) {
        if (command == "list") {
            std::printf("shop %d  %s:%d  schema %s\n", c.shop, c.host.c_str(), c.port,
                        chain::ShopSchema(c.shop).c_str());
        } else {
            std::printf("%s\n", chain::DescribeChannel(c).c_str());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    if (command == "join" && args.size() == 2) {
        int shop = Number(args[1], 1, 999);
        return shop < 0 ? Fail("the shop number must be one of 1-999") : Join(shop);
    }
    if (command == "password" && args.size() == 1) return Password();
    if (command == "tariff" && args.size() == 2 && args[1] == "publish") return tariffcommands::Publish();
    if (command == "follow" && args.size() == 3) {
        int port = Number(args[2], 1, 65535);
        return port < 0 ? Fail("the port must be one of 1-65535") : tariffcommands::Follow(args[1], port);
    }
    if (command == "own-tariff" && args.size() == 1) return tariffcommands::OwnTariff();
    if (command == "status" && args.size() == 1 && settings::ShopNumber() != 0)
        return tariffcommands::ShopStatus();
    if (command == "dump" && args.size() == 2) return Dump(args[1]);
    if ((command == "add" && args.size() == 5) || (command == "remove" && args.size() == 2) ||
        ((command == "list" || command == "status") && args.size() == 1) ||
        reportcommands::IsReport(args)) {
        return Office(args);
    }
    return Usage();
}
