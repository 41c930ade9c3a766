// portwire-trace: the outside trace viewer of the link library. It takes the name
// "PortwireTraceWindow", asks the running link to send it trace lines (message 1125), can switch
// boxes' own trace texts on or off (message 1126), and prints every line it receives from a
// process of its own user (any local user can send to its name).
#include "portwire/localpeer.h"
#include "portwire/windowmessage.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Set only by OnSignal and read by the receive loop, which then switches the traces off before
// exiting.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

struct Options {
    std::string window = kMessageWindowName;
    // Box names with the state asked for, in command-line order; the same list drives the
    // switch-on and the switch-off at exit.
    std::vector<std::pair<std::string, bool>> boxes;
    double seconds = 0;  // 0: until interrupted
};

void Usage() {
    std::fprintf(stderr,
                 "usage: portwire-trace [--window NAME] [--box BOXNAME on|off]... [--seconds N]\n"
                 "  Prints the trace lines of the link library running in this network namespace.\n"
                 "  --window   the link's message window (default %s)\n"
                 "  --box      switch a box's own trace texts on or off\n"
                 "  --seconds  stop after N seconds instead of waiting for Ctrl-C\n",
                 kMessageWindowName);
}

// An option without all its values falls to the last branch: "--box B1" as the last two words
// fails because i + 2 is not below argc.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--window" && i + 1 < argc) {
            options.window = argv[++i];
        } else if (arg == "--box" && i + 2 < argc) {
            const std::string_view state = argv[i + 2];
            if (state != "on" && state != "off") return false;
            options.boxes.emplace_back(argv[i + 1], state == "on");
            i += 2;
        } else if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            options.seconds = std::strtod(argv[++i], &end);
            // Trailing text such as "5s" leaves end on a non-NUL character and is refused, as is a
            // negative count.
            if (*end != '\0' || options.seconds < 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

// False when sendto fails, for example when no socket holds the window's name; errno is left for
// the caller to print.
bool Post(int fd, const std::string& window, const WindowMessage& message) {
    const auto datagram = EncodeWindowMessage(message);
    const LocalAddress target = AbstractAddress(window);
    return sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target.address),
                  target.length) >= 0;
}

// The monotonic clock, so a change of the wall clock cannot move the deadline.
double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const LocalAddress self = AbstractAddress(kTraceWindowName);
    // EADDRINUSE means another process already holds the viewer's name, so only one viewer runs at
    // a time.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&self.address), self.length) != 0) {
        std::fprintf(stderr, "portwire-trace: cannot take the name %s: %s\n", kTraceWindowName,
                     errno == EADDRINUSE ? "another trace viewer is running" : std::strerror(errno));
        return 1;
    }
    if (!PassCredentials(fd)) {
        std::fprintf(stderr, "portwire-trace: cannot learn who sends lines: %s\n", std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // A link started later finds this viewer by its name on its own.
    if (!Post(fd, options.window, {kMsgTraceSwitch, 1, kTraceWindowName})) {
        // Not fatal: the viewer keeps its name and waits for lines.
        std::fprintf(stderr, "portwire-trace: no link is running yet (%s); waiting for one\n",
                     std::strerror(errno));
    }
    // Sent after the trace switch; a failure is only reported and the next box is tried.
    for (const auto& [box, on] : options.boxes) {
        if (!Post(fd, options.window, {kMsgBoxTraceSwitch, on ? 1u : 0u, box})) {
            std::fprintf(stderr, "portwire-trace: box trace for %s not sent: %s\n", box.c_str(),
                         std::strerror(errno));
        }
    }

    // A deadline of 0 means none, matching a seconds value of 0.
    const double deadline = options.seconds > 0 ? Now() + options.seconds : 0;
    std::vector<std::uint8_t> buffer(4096);
    unsigned long foreign = 0;
    while (g_stop == 0) {
        int wait = 200;
        if (deadline > 0) {
            const double left = deadline - Now();
            if (left <= 0) break;
            // With 0.05 s left, left * 1000 is 50, below 200, so the wait is 51 ms; the extra
            // millisecond keeps truncation from waking the loop just before the deadline.
            wait = static_cast<int>(left * 1000) < wait ? static_cast<int>(left * 1000) + 1 : wait;
        }
        pollfd ready{fd, POLLIN, 0};
        // A timeout or an error such as a signal interrupting poll goes back to the top, where
        // g_stop and the deadline are checked again.
        if (poll(&ready, 1, wait) <= 0) continue;
        const auto datagram = ReceiveLocalDatagram(fd, buffer);
        if (!datagram) continue;
        if (!datagram->FromThisUser()) {
            // Only the first foreign line is reported; the rest are counted for the summary at
            // exit.
            if (foreign++ == 0) {
                std::fprintf(stderr, "portwire-trace: ignoring lines from another user (uid %ld)\n",
                             datagram->senderUid ? static_cast<long>(*datagram->senderUid) : -1L);
            }
            continue;
        }
        auto text = DecodeCopyData({buffer.data(), datagram->size});
        if (!text) continue;
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
        std::printf("%s\n", text->c_str());
        std::fflush(stdout);
    }
    // Boxes switched on here stop sending their texts when the viewer goes.
    for (const auto& [box, on] : options.boxes) {
        // Only boxes this viewer switched on are switched off; those asked off stay off.
        if (on) Post(fd, options.window, {kMsgBoxTraceSwitch, 0, box});
    }
    // Tells the link to stop sending lines, with an empty name as lParam.
    Post(fd, options.window, {kMsgTraceSwitch, 0, {}});
    close(fd);
    if (foreign > 0) std::fprintf(stderr, "portwire-trace: %lu lines from other users ignored\n", foreign);
    return 0;
}
