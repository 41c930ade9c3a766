// k4200-link: the port monitor without windows. Links every box configured in tbl_eia_info,
// handles every event of the agent as the window does, prints each (boxes found, linked and
// lost, calls with their rated tickets, lock answers and port states) with the warnings, and
// sends the lock commands given on standard input. The installer's tool to see that each box
// links and bills.
//
//   k4200-link            (settings, database and link library as for the main program)
//   k4200-link --help
#include "common/crashreport.h"
#include "common/trace.h"
#include "link/agentsettings.h"
#include "tools/k4200-link/linkmonitor.h"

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
            "  Links the boxes of tbl_eia_info, handles their events as the port monitor window does\n"
            "  (calls whose end never came are stored as cut off) and prints one line per event and\n"
            "  per warning. Commands on standard input: lock BOX PORT, unlock BOX PORT (ports count\n"
            "  from 0), lockbox BOX, unlockbox BOX, status BOX, find BOX, stats (how long the link\n"
            "  loop was busy at most since the last stats), tariffs (export the tariff tables anew and\n"
            "  rate every call that starts from now on by them), quit. The database, the local IP\n"
            "  (SocketIP), the PC-clock switch (SysDateTime) and the broadcast address come from the\n"
            "  settings store.\n",
            help ? stdout : stderr);
        return help ? 0 : 2;
    }
    AgentOptions options;
    options.settings = ReadAgentSettings;
    LinkMonitor monitor(stdout, options);
    return monitor.Run();
}
