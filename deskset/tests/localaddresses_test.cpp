/*
 * Checks LocalIPv4Addresses inside a throwaway network namespace. A forked child enters a private
 * network, creates a veth pair with one address on each end and brings both ends up. It then
 * writes the addresses it finds into a pipe, or a text starting with "error". The parent reads
 * until end of file, reaps the child and compares. Doing the work in a child leaves the test
 * process's own network unchanged.
 */
#include "deskset/localaddresses.h"

#include "common/startuphelpers.h"
#include "portwire/tests/support/privatenetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a network namespace of its own with two addresses on a veth pair (and loopback up): the
// list the configuration tool offers.
TEST(LocalAddresses, EveryUpInterfaceAddressButLoopback) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        std::string error;
        std::string out;
        if (!EnterPrivateNetwork(error)) {
            out = "error " + error;
        } else {
            const std::vector<std::vector<std::string>> commands = {
                {"ip", "link", "add", "k4v0", "type", "veth", "peer", "name", "k4v1"},
                {"ip", "addr", "add", "10.1.0.2/24", "dev", "k4v0"},
                {"ip", "addr", "add", "10.2.0.2/24", "dev", "k4v1"},
                {"ip", "link", "set", "k4v0", "up"},
                {"ip", "link", "set", "k4v1", "up"}};
            for (const auto& command : commands) {
                int status = -1;
                // The program name is passed apart, so the arguments start after "ip"; a failed
                // launch or a non-zero status marks the step as an error.
                if (RunAndWait("ip", std::vector<std::string>(command.begin() + 1, command.end()), &status) != 1 ||
                    status != 0)
                    out = "error " + command[1] + " " + command[2];
            }
            if (out.empty())
                for (const std::string& address : LocalIPv4Addresses()) out += address + " ";
        }
        (void)!write(pipeFds[1], out.data(), out.size());
        // _exit ends the child without running the atexit handlers and test cleanup copied from
        // the parent.
        _exit(0);
    }
    // The parent closes its write end so that read sees end of file once the child exits.
    close(pipeFds[1]);
    std::string seen;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(seen.rfind("error", 0), std::string::npos) << seen;
    // Either order is accepted; loopback addresses must not appear.
    EXPECT_TRUE(seen == "10.1.0.2 10.2.0.2 " || seen == "10.2.0.2 10.1.0.2 ") << seen;
}

}  // namespace
