// eiabox: a stand-in for one or more line boxes, for demonstrations, installers and tests.
#include "tools/eiabox/boxoutput.h"
#include "tools/eiabox/eiaboxoptions.h"
#include "tools/eiabox/eiaboxset.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Set only while Run is active, so the signal handler has a set to stop; it is cleared after Run
// returns, so a late signal does nothing.
EiaBoxSet* g_set = nullptr;

// Handles SIGINT and SIGTERM by asking the set to stop instead of ending the process, so Run still
// returns its own exit code.
void OnSignal(int) {
    if (g_set != nullptr) g_set->Stop();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // With no arguments, usage goes to stderr with exit code 2; an explicit --help or -h prints it
    // to stdout and exits 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(EiaBoxUsage(), args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    std::string error;
    const auto options = ParseEiaBoxOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "eiabox: %s\n%s", error.c_str(), EiaBoxUsage());
        return 2;
    }
    std::vector<std::string> script;
    if (!options->scenario.empty()) {
        std::ifstream file(options->scenario);
        if (!file) {
            std::fprintf(stderr, "eiabox: cannot read the scenario file %s\n", options->scenario.c_str());
            return 2;
        }
        for (std::string line; std::getline(file, line);) script.push_back(line);
    }
    for (const BoxSpec& box : options->boxes) {
        // Only warns and does not refuse; the test is on the GBK byte length, so a short name of
        // Chinese characters at two bytes each can pass the limit.
        if (box.gbkName.size() > kVersionNameLimit && box.version) {
            std::fprintf(stderr,
                         "eiabox: %s is longer than 17 bytes in GBK; the program will ignore its version\n",
                         box.name.c_str());
        }
    }

    // The box loop flushes whenever it waits; between, a burst of frames fills one buffer.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    BoxOutput out(stdout);
    EiaBoxSet set(*options, out);
    // A failed Open exits with 1, while bad options and an unreadable scenario exit with 2.
    if (!set.Open(error)) {
        std::fprintf(stderr, "eiabox: %s\n", error.c_str());
        return 1;
    }
    set.AddScript(script);
    // The handlers are installed only once g_set points at an opened set.
    g_set = &set;
    struct sigaction action {};
    action.sa_handler = OnSignal;  // no SA_RESTART: the loop's poll returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, a closed reader of stdout gives write errors instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    const int code = set.Run(STDIN_FILENO);
    g_set = nullptr;
    return code;
}
