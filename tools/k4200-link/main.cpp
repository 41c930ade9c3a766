// k4200-link: the agent without windows. Links every box configured in tbl_eia_info, prints
// every event of the agent (boxes found, linked and lost, calls with their rated tickets, lock
// answers and port states) and sends the lock commands given on standard input. The installer's
// tool to see that each box links and bills.
//
//   k4200-link            (settings, database and link library as for the main program)
//   k4200-link --help
#include "crashreport.h"
#include "linkmonitor.h"
#include "trace.h"

#include <cstdio>
#include <cstring>

namespace {
AppTraceAndLog g_traceAndLog;
}  // namespace

int main(int argc, char** argv) {
    SetTraceEnabled(1);
    SetTraceLevel(1);
    InstallCrashFilter();
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fputs(
            "usage: k4200-link\n"
            "  Links the boxes of tbl_eia_info and prints one line per event. Commands on standard\n"
            "  input: lock BOX PORT, unlock BOX PORT (ports count from 0), lockbox BOX,\n"
            "  unlockbox BOX, status BOX, find BOX, stats (how long the link loop was busy at most\n"
            "  since the last stats), quit. The database, the local IP (SocketIP), the PC-clock switch\n"
            "  (SysDateTime) and the broadcast address come from the settings store.\n",
            help ? stdout : stderr);
        return help ? 0 : 2;
    }
    LinkMonitor monitor(stdout, AgentOptions());
    return monitor.Run();
}
