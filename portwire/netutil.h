#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Small socket helpers shared by the link, the stand-in box and the tests. Addresses are IPv4 in
// network order, as they travel on the wire.

// A dotted IPv4 address; none for null, empty or anything else.
std::optional<std::uint32_t> ParseDottedIp(const char* text);
std::string IpText(std::uint32_t ipNetworkOrder);

// A non-blocking, close-on-exec socket bound to ip:port, or -1 with the errno in error.
int OpenUdpSocket(std::uint32_t ipNetworkOrder, std::uint16_t port, bool allowBroadcast, bool shareAddress,
                  int& error);
int OpenTcpListener(std::uint32_t ipNetworkOrder, std::uint16_t port, int backlog, int& error);

// The address this computer would use to reach peerIp (the route's source), else the first IPv4
// address of the host name, else 0.
std::uint32_t LocalAddressToward(std::uint32_t peerIpNetworkOrder);

// Sends all bytes on a non-blocking stream socket in at most maxCalls send calls, waiting up to
// stallLimit for room whenever the socket's buffer is full. 0 when everything went out, else the
// errno (ETIMEDOUT when the bytes did not all go out in time).
int SendAll(int fd, std::span<const std::uint8_t> bytes, int maxCalls, std::chrono::milliseconds stallLimit);

void CloseSocket(int& fd);
