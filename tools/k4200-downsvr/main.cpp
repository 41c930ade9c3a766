// k4200-downsvr: serves a folder to K4200fetch over the download protocol.
#include "tools/k4200-downsvr/cdownserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prints the help to stderr and returns exit status 2; every malformed argument list ends here.
int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s FOLDER VERSION [--address A] [--port P] [--keep-asking] [--no-modes]\n"
                 "  serves the files of FOLDER (update.ini and the files it lists) and offers VERSION\n"
                 "  as the newest version, on UDP and TCP port P (default 4965) of address A\n"
                 "  (default 0.0.0.0), until interrupted; --no-modes sends every file's mode as 0\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // FOLDER and VERSION are required and positional; everything after them is an option.
    if (argc < 3) return Usage(argv[0]);
    CDownServer::Options options;
    options.folder = argv[1];
    options.version = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        // A value option counts only when a word follows it, so a trailing "--address" falls
        // through to the usage branch.
        if (arg == "--address" && i + 1 < argc) {
            options.address = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            // atoi returns 0 for text that is not a number, so "--port abc" fails the range check
            // just as 70000 does.
            int port = std::atoi(argv[++i]);
            if (port <= 0 || port > 65535) return Usage(argv[0]);
            options.port = static_cast<std::uint16_t>(port);
        } else if (arg == "--keep-asking") {
            options.keepAsking = true;
        } else if (arg == "--no-modes") {
            options.sendModes = false;
        } else {
            return Usage(argv[0]);
        }
    }
    // SIGINT and SIGTERM are blocked before the server starts its threads, so those threads
    // inherit the mask. Neither signal then kills the process; both wait for sigwait below.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    CDownServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "k4200-downsvr: %s\n", server.Error().c_str());
        return 1;
    }
    std::printf("serving %s as version %s on %s:%u\n", options.folder.c_str(), options.version.c_str(),
                options.address.c_str(), options.port);
    // Flushing makes the start line appear at once even when stdout is a pipe and therefore fully
    // buffered.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    // The server is stopped before its counters are read for the closing summary.
    server.Stop();
    std::printf("k4200-downsvr: %u version queries, %zu file requests\n", server.Queries(),
                server.Requests().size());
    return 0;
}
