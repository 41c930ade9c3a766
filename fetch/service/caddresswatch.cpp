/*
 * Opens a non-blocking rtnetlink socket subscribed to IPv4 address events; the service polls its
 * descriptor and calls Changed to drain it. On any failure the descriptor is -1 and the errno is
 * kept.
 */
#include "fetch/service/caddresswatch.h"

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

CAddressWatch::CAddressWatch() {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        error_ = errno;
        close(fd_);
        fd_ = -1;
    }
}

CAddressWatch::~CAddressWatch() {
    if (fd_ >= 0) close(fd_);
}

bool CAddressWatch::Changed() {
    bool changed = false;
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
        // The socket is non-blocking, so recv fails once it is drained and the loop ends.
        if (n <= 0) break;
        int length = static_cast<int>(n);
        // Walks every netlink message in the datagram; NLMSG_NEXT shrinks length until NLMSG_OK
        // fails. Other message types are read and ignored.
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer);
             NLMSG_OK(header, static_cast<unsigned>(length)); header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == RTM_NEWADDR || header->nlmsg_type == RTM_DELADDR) changed = true;
        }
    }
    return changed;
}
