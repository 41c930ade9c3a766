#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <sys/types.h>

// Who is at the other end of the local datagram sockets of the link and its trace viewer. Those
// sockets live in the abstract namespace, where any local user may bind a name or send to one;
// so every datagram is taken only from this user's processes, and trace lines go only to a
// viewer socket this user owns.

// Has the kernel attach the sender's credentials to every datagram the socket receives.
bool PassCredentials(int fd);

struct LocalDatagram {
    std::size_t size = 0;
    std::optional<uid_t> senderUid;  // none when no credentials came with it
    // True when a process of the user running this one sent it.
    bool FromThisUser() const;
};

// Takes one datagram without waiting; none when nothing waits (or the receive failed).
std::optional<LocalDatagram> ReceiveLocalDatagram(int fd, std::span<std::uint8_t> buffer);

// The user owning the socket bound to this abstract name, as the kernel's socket diagnostics tell;
// none when no socket has the name or the kernel cannot tell.
std::optional<uid_t> AbstractSocketOwner(std::string_view name);
