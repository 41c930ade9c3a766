/*
 * Gives the process a network namespace of its own. An unprivileged caller also gets a user
 * namespace in which its ids are mapped to root. The loopback interface of the new namespace is
 * then switched up.
 */
#include "portwire/tests/support/privatenetwork.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool WriteProcFile(const char* path, const std::string& text, std::string& error) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!ok) error = std::string(path) + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return ok;
}

}  // namespace

bool EnterPrivateNetwork(std::string& error) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const bool root = uid == 0;
    // Without root, the network namespace can only be made together with a new user namespace in
    // the same call.
    if (unshare(root ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        error = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    // Map the caller to root inside, which owns the new network namespace.
    if (!root && (!WriteProcFile("/proc/self/setgroups", "deny", error) ||
                  !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1", error) ||
                  !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1", error))) {
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first and IFF_UP is added, so the interface's other flags are kept.
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (!up) error = std::string("bringing lo up: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return up;
}
