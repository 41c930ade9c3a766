#pragma once

#include <string>

// k4200-chain's commands for the chain's tariff; each returns the program's exit code.
namespace tariffcommands {

// At the head office: the head office's tariff tables become the chain's next version.
int Publish();
// At a shop: follow the head office at host:port (its replication password on standard input).
int Follow(const std::string& host, int port);
// At a shop: keep the tariff as it is and follow the chain's no more.
int OwnTariff();
// At a shop: the channel from the head office and the versions received and in use.
int ShopStatus();
// At the head office, before the shops' lines of "status": the newest version published, and the
// tables shops created after they were added, made read-only now.
bool OfficeStatus();

}  // namespace tariffcommands
