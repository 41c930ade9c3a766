/*
 * Runs a thread that accepts clients on its own Unix socket, opens a matching connection to the
 * server for each, and copies bytes both ways in one poll loop. The test thread only sets the
 * marker under lock_ and the atomic stalled_ and stop_ flags; the sockets and pairs are used only
 * by the relay thread. The destructor sets stop_ and joins the thread, and the loop sees the flag
 * within its 20 ms poll timeout.
 */
#include "testsupport/socketrelay.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace storetest {

namespace {

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path longer than sun_path minus one byte is cut; the zeroed struct keeps the result
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

struct Pair {
    int client = -1;
    int server = -1;
    bool loseNextAnswer = false;
};

void ClosePair(Pair& pair) {
    if (pair.client >= 0) close(pair.client);
    if (pair.server >= 0) close(pair.server);
    pair.client = pair.server = -1;
}

// One read of up to 64 KiB is passed on whole; end of stream, an error or a short write returns
// false, and the caller then closes the pair. A negative to discards the data. seen gets only this
// chunk, so a marker split across two reads is not found.
bool Forward(int from, int to, std::string* seen) {
    char buffer[65536];
    const ssize_t n = read(from, buffer, sizeof(buffer));
    if (n <= 0) return false;
    if (seen != nullptr) seen->assign(buffer, static_cast<std::size_t>(n));
    return to < 0 || write(to, buffer, static_cast<std::size_t>(n)) == n;
}

}  // namespace

SocketRelay::SocketRelay(std::string serverSocket)
    : serverSocket_(std::move(serverSocket)), socket_(dir_ / "relay.sock") {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(socket_);
    if (listen_ < 0 || bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listen_, 16) != 0) {
        ADD_FAILURE() << "relay socket " << socket_ << ": " << std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

SocketRelay::~SocketRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
}

void SocketRelay::LoseReplyTo(const std::string& marker) {
    std::lock_guard<std::mutex> guard(lock_);
    marker_ = marker;
}

void SocketRelay::Stall() {
    stalled_ = true;
}

void SocketRelay::Resume() {
    stalled_ = false;
}

void SocketRelay::Run() {
    std::vector<Pair> pairs;
    while (!stop_) {
        // Slot 0 is always the listening socket. While stalled only it is polled, so new
        // connections are still accepted and paired, but no bytes are read or passed on.
        std::vector<pollfd> fds{{listen_, POLLIN, 0}};
        if (!stalled_) {
            for (const Pair& pair : pairs) {
                fds.push_back({pair.client, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
        }
        // Counts the pairs present when fds was built. Pairs accepted below are appended after
        // them and join the poll only in the next round, so slots 1 + 2i and 2 + 2i stay matched
        // to pairs[i]; while stalled the count is 0.
        const std::size_t polled = (fds.size() - 1) / 2;
        if (poll(fds.data(), fds.size(), 20) <= 0) continue;
        if (fds[0].revents != 0) {
            Pair pair;
            pair.client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            pair.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = Address(serverSocket_);
            // If accept or the server connect fails, whatever was opened is closed and no pair is
            // kept.
            if (pair.client >= 0 && pair.server >= 0 &&
                connect(pair.server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                pairs.push_back(pair);
            } else {
                ClosePair(pair);
            }
        }
        if (stalled_) continue;
        for (std::size_t i = 0; i < polled; ++i) {
            Pair& pair = pairs[i];
            const short fromClient = fds[1 + 2 * i].revents;
            const short fromServer = fds[2 + 2 * i].revents;
            bool open = true;
            if (fromClient != 0) {
                std::string seen;
                open = Forward(pair.client, pair.server, &seen);
                std::lock_guard<std::mutex> guard(lock_);
                // Only the first matching chunk after LoseReplyTo arms a pair; clearing marker_
                // makes the loss happen once.
                if (open && !marker_.empty() && seen.find(marker_) != std::string::npos) {
                    marker_.clear();
                    pair.loseNextAnswer = true;
                }
            }
            if (open && fromServer != 0) {
                // The server's next chunk, the answer, is read and dropped, and both ends are
                // closed, so the client loses its connection after the statement already ran.
                if (pair.loseNextAnswer) {
                    // The statement ran; its answer never arrives.
                    Forward(pair.server, -1, nullptr);
                    open = false;
                } else {
                    open = Forward(pair.server, pair.client, nullptr);
                }
            }
            if (!open) ClosePair(pair);
        }
        // Closed pairs are removed only after the loop, so indexes into pairs stay valid while it
        // iterates.
        std::erase_if(pairs, [](const Pair& pair) { return pair.client < 0; });
    }
    for (Pair& pair : pairs) ClosePair(pair);
}

}  // namespace storetest
