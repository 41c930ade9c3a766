#pragma once

#include <string>
#include <vector>

// The computer's own IPv4 addresses as dotted texts, in interface order: those of the network
// interfaces that are up, and the loopback addresses only when there is no other, as a computer
// without a network names only its loopback address.
std::vector<std::string> LocalIpv4Addresses();
