// A small program the foundation tests run as a child, in a folder of their own, to watch
// what the process-wide trace, log, memory accounting and crash report write.
#include "common/cqx_debug.h"
#include "common/crashreport.h"
#include "common/trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

AppTraceAndLog g_traceAndLog;

// Kept out of the sanitizer's checks so the division reaches the processor and faults.
__attribute__((noinline, no_sanitize("undefined"))) int Divide(int a, int b) {
    volatile int divisor = b;
    return a / divisor;
}

__attribute__((noinline, no_sanitize("undefined"))) void WriteThrough(int* p) {
    int* volatile target = p;
    *target = 1;
}

// Deep enough to overflow any thread's stack; the bound only keeps the compiler from calling the
// recursion endless.
__attribute__((noinline)) int Recurse(int depth, int limit) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= limit) return frame[0];
    return Recurse(depth + 1, limit) + frame[0];
}

class CProbeObject : public CQXChecked<CProbeObject> {
public:
    int value[5] = {};
};

}  // namespace

int main(int argc, char** argv) {
    SetTraceEnabled(1);
    SetTraceLevel(1);
    std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "burst") {
        // Several threads at once, then straight to the end of the program: whatever the
        // writers still hold must reach the files.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 500; ++i) {
                    TraceMsg(1, "burst %d %d", t, i);
                    LogMsg("burst %d %d", t, i);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        return 0;
    }
    if (mode == "trace") {
        TraceMsg(0, "Begin CProbe::Quiet");
        TraceMsg(1, "Begin CProbe::Loud");
        TraceMsg(2, "\r\nraw message");
        SetTraceEnabled(0);
        TraceMsg(5, "disabled");
        TraceAlways("error :%s,%s\n", "/bin/none", "-x");
        LogMsg("connect %s", "ok");
        LogLevelMsg(3, "sql %d", 7);
        std::printf("enabled=%d level=%d\n", GetTraceEnabled(), GetTraceLevel());
        return 0;
    }
    if (mode == "double-release") {
        SetMemoryTrace(1);
        void* p = CheckedAlloc(16);
        CheckedFree(p);
        CheckedFree(p);
        SetMemoryTrace(0);
        std::printf("MemNum=%d MemSum=%d\n", CQX_Debug::MemNum(), CQX_Debug::MemSum());
        return 0;
    }
    if (mode == "overrun") {
        SetMemoryTrace(1);
        auto* p = static_cast<unsigned char*>(CheckedAlloc(16));
        p[16] = 0x11;  // one byte past the caller's block, into the tail guard
        CheckedFree(p);
        SetMemoryTrace(0);
        std::printf("MemNum=%d MemSum=%d\n", CQX_Debug::MemNum(), CQX_Debug::MemSum());
        return 0;
    }
    if (mode == "exit-report" || mode == "exit-quiet") {
        SetMemoryTrace(mode == "exit-report" ? 1 : 0);
        auto* kept = new CProbeObject;  // 20 bytes, still live at exit
        MemTraceNote("new kept", kept);
        delete new CProbeObject;
        MemTraceNote("plain note", nullptr);
        (void)kept;
        return 0;
    }
    if (mode == "divide-by-zero") {
        InstallCrashFilter();
        std::printf("%d\n", Divide(1, 0));
        return 0;
    }
    if (mode == "null-write") {
        InstallCrashFilter();
        WriteThrough(nullptr);
        return 0;
    }
    if (mode == "abort") {
        InstallCrashFilter();
        std::abort();
    }
    if (mode == "thread-overflow") {
        InstallCrashFilter();
        std::thread worker([] {
            InstallThreadCrashStack();
            std::printf("%d\n", Recurse(0, 1 << 30));
        });
        worker.join();
        return 0;
    }
    if (mode == "two-faults") {
        // Both threads fault as nearly at once as they can.
        InstallCrashFilter();
        std::atomic<int> ready{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 2; ++i) {
            workers.emplace_back([&ready] {
                InstallThreadCrashStack();
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                WriteThrough(nullptr);
            });
        }
        for (std::thread& worker : workers) worker.join();
        return 0;
    }
    std::fprintf(stderr,
                 "usage: common_probe trace|double-release|overrun|exit-report|exit-quiet|divide-by-zero|"
                 "null-write|abort|thread-overflow|two-faults\n");
    return 2;
}
