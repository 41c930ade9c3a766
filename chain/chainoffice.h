#pragma once

#include "chain/csqlsession.h"
#include "store/database_param.h"

#include <optional>
#include <string>
#include <vector>

// The head office's side of a chain, on its own database server: one replication channel per
// shop ("shopN"), whose rows of the shop's "ipdb" land in the schema "shop_N". The schema refuses
// every write but the channel's (row events do not fire triggers on a replica, the triggers
// added here refuse all other writes, whoever makes them).
namespace chain {

struct ShopLink {
    int shop = 0;  // 1-999
    std::string host;
    int port = 3306;
    std::string password;  // of the shop's replication account, in clear
};

struct ChannelState {
    int shop = 0;
    std::string host;  // the shop's server
    int port = 0;
    std::string io;  // the server's own words: "Yes", "Connecting", "No"
    bool applying = false;
    std::optional<long long> secondsBehind;
    std::string error;     // in plain words; "" when none
    std::string position;  // GTID position received from the shop
    bool Running() const { return io == "Yes" && applying; }
};

std::string ShopSchema(int shop);   // shop_N
std::string ChannelName(int shop);  // shopN

// The chain's option file in the head office's database folder (the parent of datadir), which
// the instance script includes so that the channels' filters outlive a restart.
std::string ChainOptionFile(const std::string& datadir);

// The domain-to-position entries of the "SET GLOBAL gtid_slave_pos" line of a dump made by
// DumpForChain; nullopt when the file has no such line.
std::optional<std::string> DumpPosition(const std::string& file);

class CChainOffice {
public:
    // office: the head office's server as its owner (over the socket); optionFile: see above.
    CChainOffice(const database_param& office, std::string optionFile);

    bool Connect(std::string* error);
    // 1 added, 2 the shop number is already in the chain, 0 failed (message says why).
    int AddShop(const ShopLink& link, const std::string& dumpFile, std::string* message);
    bool RemoveShop(int shop, std::string* message);
    bool Channels(std::vector<ChannelState>* channels, std::string* error);
    // Makes the tables a shop created after it was added read-only too (its channel brings them
    // without triggers); tables names each as "shop_N.table".
    bool ProtectLaterTables(std::vector<std::string>* tables, std::string* error);
    // Rewrites the chain's option file from the channels there are.
    bool WriteOptionFile(std::string* error);

private:
    bool Known(int shop, bool* known, std::string* error);
    bool LoadDump(int shop, const std::string& dumpFile, std::string* error);
    bool ProtectSchema(int shop, std::string* error);
    bool ProtectTable(const std::string& schema, const std::string& table, std::string* error);
    bool StartChannel(const ShopLink& link, const std::string& position, std::string* error);

    database_param office_;
    std::string optionFile_;
    CSqlSession session_;
};

// One line per channel, as k4200-chain shows them.
std::string DescribeChannel(const ChannelState& state);

}  // namespace chain
