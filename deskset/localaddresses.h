#pragma once

#include <string>
#include <vector>

// The computer's IPv4 addresses on interfaces that are up, loopback left out, in dotted form:
// the addresses a box on the shop's network can reach. At most 10.
std::vector<std::string> LocalIPv4Addresses();
