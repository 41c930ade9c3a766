// How long the port monitor's core keeps the GUI thread from its event loop, and how much CPU
// the counter uses, in a busy shop: 16 eiabox boxes with 64 booth phones that call all the time
// (interim bills every 10 s, calls of 20 to 60 s ending and new ones starting), the real link
// library, the agent and a database server of its own. The main thread plays the GUI thread: it
// runs the core's three timers and a 5 ms probe timer, all from one loop, so every moment the
// core spends in DrainEvents or Tick shows as lateness of the probe. Runs in a private network
// namespace.
//
//   monitor_stall_bench [SECONDS]   how long the calls go on after every box linked (default 60)
#include "common/cconfig.h"
#include "common/settings.h"
#include "link/agentsettings.h"
#include "link/cagent.h"
#include "link/ceiatable.h"
#include "monitor/cmonitorview.h"
#include "monitor/cportmonitor.h"
#include "portwire/tests/support/privatenetwork.h"
#include "testsupport/childprocess.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kBoxes = 16;
constexpr int kPhonesPerBox = 4;

std::string BoxName(int i) {
    char name[16];
    std::snprintf(name, sizeof(name), "BOX-%02d", i + 1);
    return name;
}

// What a window would be told, counted.
class CountingView : public CMonitorView {
public:
    void ActiveCall(int, const CallTicket&) override { ++activeCalls; }
    void TicketEnded(int, const CallTicket&) override { ++ended; }
    void Message(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    long activeCalls = 0;
    long ended = 0;
};

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    std::string error;
    if (!EnterPrivateNetwork(error)) {
        std::fprintf(stderr, "no private network namespace: %s\n", error.c_str());
        return 1;
    }
    storetest::PrivateServer server;
    storetest::TestDatabase db(server.Access());
    std::ostringstream seed;
    seed << "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('010', 'TH003', 0.25, '北京');"
            "INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1); INSERT INTO tbl_rule VALUES "
            "('TH003', 1);"
            "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ";
    for (int i = 0; i < kBoxes; ++i) seed << (i ? "," : "") << "('" << BoxName(i) << "', " << i + 1 << ", 8)";
    seed << "; INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES ";
    for (int i = 0; i < kBoxes; ++i)
        for (int port = 0; port < kPhonesPerBox; ++port)
            seed << (i + port ? "," : "") << "(" << i * kPhonesPerBox + port + 1 << ", '" << BoxName(i)
                 << "', " << port << ", '" << 800 + i * kPhonesPerBox + port << "')";
    seed << ";";
    db.Exec(seed.str());

    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "data");
    setenv("K4200_REGISTRY", (dir / "registry").c_str(), 1);
    CConfig main;
    main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1);
    main.Close();
    const database_param param = db.Param();
    settings::SetDataBase(param.database);
    settings::SetUnix_Socket(param.unix_socket);
    settings::SetUserName(param.user);
    settings::SetSocketIP("127.0.0.1");
    settings::SetBroadcastIP("127.255.255.255");
    AgentOptions options;
    options.settings = ReadAgentSettings;
    options.libraryPath = PORTWIRE_LIBRARY;
    options.journalPath = dir / "tickets.journal";
    options.tariffFolder = dir / "data/";

    std::vector<std::string> args{"--interim", "10", "--bill-retry", "30"};
    for (int i = 0; i < kBoxes; ++i) args.push_back(BoxName(i) + ",127.0.0." + std::to_string(i + 2) + ",8");
    ChildProcess boxes(EIABOX_PROGRAM, args);
    for (int i = 0; i < kBoxes; ++i) {
        if (!boxes.WaitLine(BoxName(i) + " ! ready", 20s)) {
            std::fprintf(stderr, "eiabox did not start\n%s", boxes.Output().c_str());
            return 1;
        }
    }

    CountingView view;
    CPortMonitor monitor(view, param, options);
    if (!monitor.InitData()) return 1;

    // The GUI thread's loop: the core's timers and the probe, each due at its own time.
    struct Timer {
        Clock::duration period;
        Clock::time_point due;
    };
    Timer probe{5ms, Clock::now() + 5ms}, drain{100ms, Clock::now() + 100ms}, tick{1s, Clock::now() + 1s},
        look{10s, Clock::now() + 10s};
    Clock::duration worstLateness{}, longestDrain{}, longestTick{};
    long probes = 0, probesOver16 = 0;
    bool measuring = false;
    auto runOnce = [&] {
        const Clock::time_point next = std::min({probe.due, drain.due, tick.due, look.due});
        std::this_thread::sleep_until(next);
        const Clock::time_point now = Clock::now();
        if (now >= probe.due) {
            if (measuring) {
                const Clock::duration late = now - probe.due;
                worstLateness = std::max(worstLateness, late);
                ++probes;
                if (late > 16ms) ++probesOver16;
            }
            probe.due = now + probe.period;
        }
        auto run = [&](Timer& timer, Clock::duration& longest, auto work) {
            if (Clock::now() < timer.due) return;
            const Clock::time_point start = Clock::now();
            work();
            if (measuring) longest = std::max(longest, Clock::now() - start);
            timer.due = Clock::now() + timer.period;
        };
        Clock::duration unused{};
        run(drain, longestDrain, [&] { monitor.DrainEvents(); });
        run(tick, longestTick, [&] { monitor.Tick(); });
        run(look, unused, [&] { monitor.LookForMissingBoxes(); });
    };

    const Clock::time_point linkDeadline = Clock::now() + 60s;
    auto allOnline = [&] {
        for (int i = 0; i < kBoxes; ++i)
            if (!monitor.IsOnline(BoxName(i))) return false;
        return true;
    };
    while (!allOnline()) {
        if (Clock::now() > linkDeadline) {
            std::fprintf(stderr, "not every box linked\n");
            return 1;
        }
        runOnce();
    }

    // The callers: every phone calls again a second after its call ended, for 20 to 60 s. The
    // thread also reads eiabox's output, so its pipe never fills.
    std::atomic<bool> stop{false};
    std::atomic<long> callsStarted{0};
    std::thread callers([&] {
        std::mt19937 random(4200);
        std::uniform_int_distribution<int> length(20, 60);
        std::vector<Clock::time_point> free(kBoxes * kPhonesPerBox, Clock::now());
        while (!stop) {
            const Clock::time_point now = Clock::now();
            for (std::size_t p = 0; p < free.size(); ++p) {
                if (free[p] > now) continue;
                const int span = length(random);
                boxes.Send("call " + BoxName(static_cast<int>(p) / kPhonesPerBox) + " " +
                           std::to_string(p % kPhonesPerBox) + " 0101234 " + std::to_string(span));
                free[p] = now + std::chrono::seconds(span + 1) + std::chrono::milliseconds(random() % 1000);
                ++callsStarted;
            }
            boxes.Lines();
            std::this_thread::sleep_for(50ms);
        }
    });

    // A few seconds for the calls to get going, then the measured stretch.
    const Clock::time_point warm = Clock::now() + 5s;
    while (Clock::now() < warm) runOnce();
    measuring = true;
    const double cpuStart = CpuSeconds(RUSAGE_SELF);
    const double guiCpuStart = CpuSeconds(RUSAGE_THREAD);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    long activeStart = view.activeCalls, endedStart = view.ended;
    std::size_t poolMax = 0;
    while (Clock::now() < end) {
        runOnce();
        poolMax = std::max(poolMax, monitor.Pool().size());
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuStart;
    const double guiCpu = CpuSeconds(RUSAGE_THREAD) - guiCpuStart;
    stop = true;
    callers.join();

    std::printf(
        "measured %.0f s with %d boxes and %d phones calling; %ld calls started in all, %zu in the pool at "
        "most\n",
        wall, kBoxes, kBoxes * kPhonesPerBox, callsStarted.load(), poolMax);
    std::printf("tickets shown: %ld running-fee updates, %ld ended calls; %s rows in tbl_ticket\n",
                view.activeCalls - activeStart, view.ended - endedStart,
                db.Scalar("select count(*) from tbl_ticket").c_str());
    std::printf("5 ms probe: worst lateness %.2f ms over %ld probes, %ld later than 16 ms (goal: none)\n",
                Ms(worstLateness), probes, probesOver16);
    std::printf("longest DrainEvents %.2f ms, longest Tick %.2f ms\n", Ms(longestDrain), Ms(longestTick));
    std::printf("CPU: the whole counter %.2f %% of a core (goal under 5 %%), its GUI thread %.2f %%\n",
                100.0 * cpu / wall, 100.0 * guiCpu / wall);
    return 0;
}
