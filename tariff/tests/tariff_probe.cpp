// A small program the tariff tests run in a folder of their own, to read what the engine writes
// to the daily log, the trace and the memory trace. It builds the engine over "<its folder>/data/"
// with a database that cannot be reached, then rates each CALLED SECONDS pair given.
#include "common/cqx_debug.h"
#include "common/programpath.h"
#include "common/trace.h"
#include "store/database_param.h"
#include "tariff/crate.h"

#include <cstdio>
#include <cstdlib>

namespace {
AppTraceAndLog g_traceAndLog;
}  // namespace

int main(int argc, char** argv) {
    SetTraceEnabled(1);
    SetTraceLevel(0);
    SetMemoryTrace(1);
    const std::string folder = ProgramFolder();
    {
        CRate rate(folder + "/data/", SocketDbParam(folder + "/no-server.sock", "nobody", "ipdb"), 30);
        for (int i = 1; i + 1 < argc; i += 2) {
            CallTicket in;
            std::snprintf(in.called, sizeof(in.called), "%s", argv[i]);
            in.time_span = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
            CallTicket out;
            const int result = rate.SortingBDR(in, out);
            std::printf("%s %d %s %.2f\n", argv[i], result, out.call_type, out.total_fee);
        }
    }
    SetMemoryTrace(0);
    return 0;
}
