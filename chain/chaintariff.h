#pragma once

#include "chain/csqlsession.h"

#include <optional>
#include <string>

// One tariff for the chain. The head office edits its own tariff tables with the tariff editor and
// publishes them: a copy of every table under a new version number goes into the schema
// k4200_tariff, the only schema its binary log keeps. A shop that follows the chain replicates that
// schema over its channel "chain" into a schema of the same name, and its own program moves the
// newest version into the shop's tariff tables (ApplyChainTariff) and switches the engine to them.
// The move is the shop's own transaction, so its binary log carries it to the head office's copy
// of the shop like any other change, and that copy stays exact.
//
// Published rows are only ever added, in one transaction per version; the versions before the
// newest are removed by statements, which a replica runs on whatever rows it holds. A shop may so
// begin to replicate just before the newest version and never meet a row it lacks.
namespace chain {

inline constexpr const char* kTariffSchema = "k4200_tariff";
inline constexpr const char* kTariffChannel = "chain";

struct PublishedTariff {
    int version = 0;
    std::string published;  // "YYYY-MM-DD hh:mm:ss" on the head office's clock
    long long callTypes = 0, prefixes = 0, formulas = 0, rules = 0, mobiles = 0;
};

// --- At the head office -----------------------------------------------------------------------

// Lets the replication account (see shopside.h) read the published tariff, which a shop reads once
// to learn where its channel begins.
bool GrantTariffReading(CSqlSession& office, std::string* error);

// Publishes the tariff tables of ownSchema as the chain's next version. Needs the head office's
// binary log (its database script keeps one once the chain's option file exists).
bool PublishTariff(CSqlSession& office, const std::string& ownSchema, PublishedTariff* published,
                   std::string* error);

// The newest version published (or received, at a shop), if any.
bool NewestTariff(CSqlSession& server, std::optional<PublishedTariff>* newest, std::string* error);

// One line, as k4200-chain shows it.
std::string DescribeTariff(const PublishedTariff& tariff);

// --- At a shop --------------------------------------------------------------------------------

struct OfficeLink {
    std::string host;
    int port = 3306;
    std::string password;  // of the head office's replication account, in clear
};

// Starts the channel "chain" from the head office at the place just before its newest version
// (the shop's received copy begins empty, so the channel fills it exactly); the channel's filter
// lets nothing but k4200_tariff in and is kept in the option file optionFile for restarts. The
// shop's server must have a server id of its own (a numbered shop's).
bool FollowChain(CSqlSession& shop, const OfficeLink& office, const std::string& optionFile,
                 std::string* error);

// Ends the channel and drops the received copy; the shop's tariff tables stay as they are.
bool LeaveChain(CSqlSession& shop, const std::string& optionFile, std::string* error);

struct TariffChannelState {
    bool exists = false;
    std::string host;
    int port = 0;
    std::string io;  // "Yes", "Connecting", "No"
    bool applying = false;
    std::optional<long long> secondsBehind;
    std::string error;  // in plain words; "" when none
    std::optional<PublishedTariff> received;
    int applied = 0;  // the version in the shop's tariff tables, 0 for none
    bool Running() const { return io == "Yes" && applying; }
};

bool TariffChannel(CSqlSession& shop, TariffChannelState* state, std::string* error);
std::string DescribeTariffChannel(const TariffChannelState& state);

enum class ApplyOutcome { kNothingNew, kApplied, kFailed };

// Moves the newest received version into the shop's tariff tables (those of the session's
// schema) in one transaction, unless they hold it already; version is the one now in them.
ApplyOutcome ApplyChainTariff(CSqlSession& shop, int* version, std::string* error);

}  // namespace chain
