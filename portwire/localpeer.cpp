/*
 * Identifies the sender of datagrams on local sockets and the owner of an abstract socket name.
 * PassCredentials must be set on a socket before ReceiveLocalDatagram can report a sender, since
 * the kernel attaches credentials only then. AbstractSocketOwner asks the kernel's socket
 * diagnostics for a dump of all Unix sockets, and FindOwner scans that dump for the one socket
 * bound to the name.
 */
#include "portwire/localpeer.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

bool PassCredentials(int fd) {
    const int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) == 0;
}

bool LocalDatagram::FromThisUser() const {
    return senderUid.has_value() && *senderUid == getuid();
}

std::optional<LocalDatagram> ReceiveLocalDatagram(int fd, std::span<std::uint8_t> buffer) {
    iovec data{buffer.data(), buffer.size()};
    // Room for exactly one credentials message, aligned so that CMSG_FIRSTHDR can read the buffer
    // as a header.
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    ssize_t n = -1;
    do {
        // Because the call does not wait, an empty socket gives EAGAIN and so none; an interrupted
        // call is retried.
        n = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::nullopt;
    LocalDatagram datagram;
    datagram.size = static_cast<std::size_t>(n);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        // Credentials are taken only from a header of full size; when none arrives, senderUid
        // stays empty and FromThisUser is false.
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
            header->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(header), sizeof(credentials));
            datagram.senderUid = credentials.uid;
        }
    }
    return datagram;
}

namespace {

// Reads a whole dump of the local sockets and returns the owner of the one bound to the name.
std::optional<uid_t> FindOwner(int fd, std::string_view name) {
    std::vector<std::uint8_t> buffer(32 * 1024);
    std::optional<uid_t> owner;
    for (;;) {
        // A dump can span several reads; a read that fails, hits the one-second time-out or ends
        // the stream yields none rather than a partial answer.
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        int left = static_cast<int>(n);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            // The dump ends with DONE; owner is whatever the last matching socket carried, or none
            // when no socket had the name.
            if (header->nlmsg_type == NLMSG_DONE) return owner;
            if (header->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            // A message too short for the socket record is skipped rather than read.
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) continue;
            const auto* socketInfo = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
            int attributesLeft = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
            bool named = false;
            std::optional<uid_t> uid;
            for (auto* attribute = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(socketInfo) + 1);
                 RTA_OK(attribute, attributesLeft); attribute = RTA_NEXT(attribute, attributesLeft)) {
                const auto* payload = static_cast<const char*>(RTA_DATA(attribute));
                const std::size_t length = RTA_PAYLOAD(attribute);
                // For the name "abc" the attribute must be 4 bytes, a NUL then abc, so a longer
                // name that merely starts with it does not match.
                if (attribute->rta_type == UNIX_DIAG_NAME) {
                    // An abstract name starts with a NUL.
                    named = length == name.size() + 1 && payload[0] == '\0' &&
                            std::string_view(payload + 1, name.size()) == name;
                } else if (attribute->rta_type == UNIX_DIAG_UID && length >= sizeof(uid_t)) {
                    uid_t value = 0;
                    std::memcpy(&value, payload, sizeof(value));
                    uid = value;
                }
            }
            // A name is bound to one socket at a time; the dump is read to its end all the same.
            if (named) owner = uid;
        }
    }
}

}  // namespace

std::optional<uid_t> AbstractSocketOwner(std::string_view name) {
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    // The kernel answers at once; the time-out only guards against waiting forever.
    const timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    query.header.nlmsg_len = sizeof(query);
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    // Every socket state is asked for, with each socket's name and owner attached.
    query.request.udiag_states = ~0u;
    query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    std::optional<uid_t> owner;
    if (send(fd, &query, sizeof(query), 0) == static_cast<ssize_t>(sizeof(query)))
        owner = FindOwner(fd, name);
    close(fd);
    return owner;
}
