/*
 * Lists the IPv4 addresses of interfaces that are up by walking the getifaddrs list. Loopback
 * addresses are collected apart from the others and are returned only when no other address was
 * found.
 */
#include "link/localaddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<std::string> LocalIpv4Addresses() {
    std::vector<std::string> outside;
    std::vector<std::string> loopback;
    ifaddrs* list = nullptr;
    // On failure there is no list to free, and the result is empty.
    if (getifaddrs(&list) != 0) return outside;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // An entry whose address cannot be formatted is skipped.
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr) continue;
        ((entry->ifa_flags & IFF_LOOPBACK) != 0 ? loopback : outside).emplace_back(text);
    }
    freeifaddrs(list);
    return outside.empty() ? loopback : outside;
}
