#pragma once

#include "chain/csqlsession.h"
#include "store/database_param.h"

#include <string>

// What a shop does to join a chain: an account the head office replicates with, and the copy of
// its data the head office starts from.
namespace chain {

inline constexpr const char* kReplicationUser = "k4200_repl";

// 24 letters and digits from the system's random source; "" when it cannot be read.
std::string NewReplicationPassword();

// Creates the replication account (or gives it the new password), with the right to read the
// binary log and no other. Kept out of the binary log: the head office must not replay it.
bool CreateReplicationAccount(CSqlSession& shop, const std::string& password, std::string* error);

// Writes a consistent copy of the shop's schema (shop.database) to file, with the binary log's
// GTID position at the moment of the copy.
bool DumpForChain(const database_param& shop, const std::string& file, std::string* error);

}  // namespace chain
