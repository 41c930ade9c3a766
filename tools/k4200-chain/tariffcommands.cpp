/*
 * Runs the chain's tariff commands against the instance's own database. Each command opens that
 * database through OpenLocal, which also finds the chain's option file from the server's data
 * folder, and then calls the chain library. Follow and OwnTariff write the shop's choice to the
 * settings store only after the database step has succeeded. OfficeStatus returns a bool for
 * main's status output rather than an exit code.
 */
#include "tools/k4200-chain/tariffcommands.h"

#include "chain/chainoffice.h"
#include "chain/chaintariff.h"
#include "chain/csqlsession.h"
#include "chain/shopside.h"
#include "common/scrambler.h"
#include "common/settings.h"
#include "store/readdbconfig.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <vector>

namespace tariffcommands {

namespace {

constexpr int kExitFailed = 1;

int Fail(const std::string& message) {
    std::fprintf(stderr, "k4200-chain: %s\n", message.c_str());
    return kExitFailed;
}

// The instance's own database, opened; its option file's place from its data folder.
bool OpenLocal(database_param* param, CSqlSession* session, std::string* optionFile, std::string* error) {
    // ReadDbConfig returns 0 when no database is configured. The session then stays unconnected.
    if (ReadDbConfig(param) == 0) {
        *error = "the settings store names no database";
        return false;
    }
    std::vector<CSqlSession::Row> rows;
    if (!session->Connect(*param) || !session->Query("SELECT @@datadir AS d", &rows)) {
        *error = "the database cannot be opened: " + session->Error();
        return false;
    }
    *optionFile = chain::ChainOptionFile(rows.at(0)["d"]);
    return true;
}

}  // namespace

int Publish() {
    database_param office;
    CSqlSession session;
    std::string optionFile, error;
    if (!OpenLocal(&office, &session, &optionFile, &error)) return Fail(error);
    // A nonzero shop number means this instance joined a chain as a shop, so it is refused here.
    if (settings::ShopNumber() != 0)
        return Fail("a shop does not publish the chain's tariff; its head office does");
    // The shops read the published tariff with the head office's replication account.
    bool known = false;
    // The stored password is reused when it unscrambles to a nonempty text; otherwise a new one is
    // made. In either case it is stored again below.
    std::string password = UnscramblePassword(settings::ReplPassword(), &known);
    if (!known || password.empty()) password = chain::NewReplicationPassword();
    if (password.empty()) return Fail("no random password could be made");
    // The account is made and granted the tariff reading before the password is saved. A failure
    // here therefore leaves the settings store as it was.
    if (!chain::CreateReplicationAccount(session, password, &error) ||
        !chain::GrantTariffReading(session, &error))
        return Fail("the replication account could not be made: " + error);
    if (!settings::SetReplPassword(ScramblePassword(password)))
        return Fail("the settings store could not be written");
    // The option file marks the head office, whose database then keeps the log the shops read.
    chain::CChainOffice chainOffice(office, optionFile);
    // The option file is written before the tariff is published, so if writing it fails, no
    // version is published.
    if (!chainOffice.Connect(&error) || !chainOffice.WriteOptionFile(&error)) return Fail(error);
    chain::PublishedTariff published;
    if (!chain::PublishTariff(session, office.database, &published, &error)) return Fail(error);
    std::printf("%s published\n", chain::DescribeTariff(published).c_str());
    return 0;
}

int Follow(const std::string& host, int port) {
    database_param shop;
    CSqlSession session;
    std::string optionFile, error;
    // Checked before the database is opened, so an instance that never joined fails without
    // connecting.
    if (settings::ShopNumber() == 0) return Fail("this shop has not joined a chain (k4200-chain join)");
    if (!OpenLocal(&shop, &session, &optionFile, &error)) return Fail(error);
    std::string password;
    // Only the first line of standard input is read, and a trailing carriage return from a CRLF
    // line end is dropped.
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (!chain::FollowChain(session, {host, port, password}, optionFile, &error)) return Fail(error);
    // The setting changes only when FollowChain has succeeded.
    if (!settings::SetChainTariff(true)) return Fail("the settings store could not be written");
    std::printf(
        "shop %d follows the chain's tariff from %s:%d; from its next start K4200 puts each version the\n"
        "head office publishes to use by itself, and the shop's tariff can no longer be edited here\n",
        settings::ShopNumber(), host.c_str(), port);
    return 0;
}

int OwnTariff() {
    database_param shop;
    CSqlSession session;
    std::string optionFile, error;
    if (!OpenLocal(&shop, &session, &optionFile, &error)) return Fail(error);
    if (!chain::LeaveChain(session, optionFile, &error)) return Fail(error);
    if (!settings::SetChainTariff(false)) return Fail("the settings store could not be written");
    std::printf("the shop keeps its own tariff (as it is now) and may edit it\n");
    return 0;
}

int ShopStatus() {
    database_param shop;
    CSqlSession session;
    std::string optionFile, error;
    if (!OpenLocal(&shop, &session, &optionFile, &error)) return Fail(error);
    chain::TariffChannelState state;
    if (!chain::TariffChannel(session, &state, &error)) return Fail(error);
    std::printf("shop %d: %s\n", settings::ShopNumber(), chain::DescribeTariffChannel(state).c_str());
    // When the database's channel and the settings store disagree, the message names the command
    // that would bring both in line with the setting.
    if (state.exists != settings::ChainTariff()) {
        std::printf("the settings store says the shop %s: k4200-chain %s sets both alike\n",
                    settings::ChainTariff() ? "follows the chain's tariff" : "keeps its own tariff",
                    settings::ChainTariff() ? "follow HOST PORT" : "own-tariff");
    }
    return 0;
}

bool OfficeStatus() {
    database_param office;
    CSqlSession session;
    std::string optionFile, error;
    std::optional<chain::PublishedTariff> newest;
    std::vector<std::string> tables;
    // Fail always returns 1, so comparing it with 0 yields false after the message is printed.
    // main then exits with 1.
    if (!OpenLocal(&office, &session, &optionFile, &error)) return Fail(error) == 0;
    chain::CChainOffice chainOffice(office, optionFile);
    if (!chain::NewestTariff(session, &newest, &error) || !chainOffice.Connect(&error) ||
        !chainOffice.ProtectLaterTables(&tables, &error)) {
        return Fail(error) == 0;
    }
    if (newest) std::printf("%s\n", chain::DescribeTariff(*newest).c_str());
    for (const std::string& table : tables)
        std::printf("%s arrived after its shop was added; made read-only\n", table.c_str());
    return true;
}

}  // namespace tariffcommands
