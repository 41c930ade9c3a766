#pragma once

#include <cstdint>
#include <string>

// The local IPv4 address that traffic towards a destination leaves from, as the kernel's routing
// table chooses it (no packet is sent). With destination 0 a fixed public probe address stands in.
// Empty when no route leads there.
std::string SelectLocalAddress(std::uint32_t destinationHostOrder);

// Dotted text of a host-order address, and back (0 when not a dotted IPv4 address).
std::string DottedAddress(std::uint32_t hostOrder);
std::uint32_t ParseDottedAddress(const std::string& text);
