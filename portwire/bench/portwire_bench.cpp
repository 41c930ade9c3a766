// How fast frames get from a box to the host's callback through one link, and what the link's
// loop costs while linked boxes stay idle. Runs in a private network namespace of its own.
#include "portwire/portwirelink.h"
#include "portwire/streamenvelope.h"
#include "portwire/tests/support/fakebox.h"
#include "portwire/tests/support/privatenetwork.h"
#include "portwire/tests/support/recordinghost.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts frames and invites every box, nothing more, so the loop's cost is what is measured.
class CountingHost : public CPortwireCallBack {
public:
    virtual ~CountingHost() = default;
    // Every announced box is invited at once, so linking needs no other host logic.
    void OnFind(const char*, std::uint16_t connNo, std::uint8_t) override { link->InviteConnect(connNo); }
    void OnConnect(std::uint16_t) override { ++connects; }
    void OnBreak(const char*) override {}
    void OnReset(const char*, int) override {}
    void OnRecvFrame(std::uint16_t, const std::uint8_t*, std::uint16_t) override {
        // A relaxed atomic suffices because the benchmark thread only compares the total.
        frames.fetch_add(1, std::memory_order_relaxed);
    }

    // RunningLink sets this before the loop thread starts, so OnFind never sees it null.
    LinkModule* link = nullptr;
    std::atomic<int> connects{0};
    std::atomic<std::uint64_t> frames{0};
};

struct RunningLink {
    // host is declared before link, so it is built when link takes its address.
    explicit RunningLink(const PortwireTimings& timings) : link(&host, "127.0.0.1", timings) {
        link.SetBroadcast("127.255.255.255");
        host.link = &link;
        // MainProcRun runs until Quit; the destructor calls Quit before join, or join would block.
        loop = std::thread([this] { link.MainProcRun(); });
    }
    ~RunningLink() {
        link.Quit();
        loop.join();
    }
    bool LinkBoxes(std::vector<std::unique_ptr<FakeBox>>& boxes) {
        for (auto& box : boxes) {
            // Each box announces itself with version 19 and waits up to five seconds for the
            // host's invite.
            box->Announce(19);
            if (!box->AcceptInvite(5s)) return false;
        }
        // OnConnect arrives later on the loop thread, so the count is polled up to 500 times 10
        // ms, five seconds.
        for (int i = 0; i < 500 && host.connects.load() < static_cast<int>(boxes.size()); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return host.connects.load() == static_cast<int>(boxes.size());
    }

    CountingHost host;
    PortwireLink link;
    std::thread loop;
};

void BM_FramesFromBoxToCallback(benchmark::State& state) {
    RunningLink running({});
    std::vector<std::unique_ptr<FakeBox>> boxes;
    boxes.push_back(std::make_unique<FakeBox>("BENCH-BOX", "127.0.0.2"));
    if (!running.LinkBoxes(boxes)) {
        state.SkipWithError("the box did not link");
        return;
    }
    // A batch of bill-sized frames written at once, as a busy box's stream would carry them.
    const std::size_t frameSize = static_cast<std::size_t>(state.range(0));
    constexpr int kBatch = 256;
    std::vector<std::uint8_t> batch;
    for (int i = 0; i < kBatch; ++i) {
        std::uint8_t packet[kMaxPacket];
        // Each of the 256 frames carries a pattern seeded with its index i, and the encoded
        // envelopes are joined into one buffer sent at once.
        const std::size_t size =
            EncodeEnvelope(PatternPayload(frameSize, static_cast<std::uint8_t>(i)), packet);
        batch.insert(batch.end(), packet, packet + size);
    }
    // The count before the loop is the base, so each iteration waits for exactly its own 256
    // frames.
    std::uint64_t expected = running.host.frames.load();
    for (auto _ : state) {
        if (!boxes[0]->SendRaw(batch)) {
            state.SkipWithError("send failed");
            return;
        }
        expected += kBatch;
        while (running.host.frames.load(std::memory_order_relaxed) < expected) std::this_thread::yield();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBatch);
    // Each frame counts its payload plus kEnvelopeSize bytes of envelope.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBatch *
                            static_cast<std::int64_t>(frameSize + kEnvelopeSize));
}
// Payloads of 27, 125 and 1024 bytes; real time is used because the work runs on the link's
// thread, not the measured one.
BENCHMARK(BM_FramesFromBoxToCallback)->Arg(27)->Arg(125)->Arg(1024)->UseRealTime();

// CPU time of that one thread, read from its own clock; 0 when the clock cannot be read.
double ThreadCpuSeconds(pthread_t thread) {
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The designed timings: one tick a second, a keep-alive to every box every three seconds.
void BM_IdleLinksLoopCpu(benchmark::State& state) {
    RunningLink running({});
    std::vector<std::unique_ptr<FakeBox>> boxes;
    for (int i = 0; i < 16; ++i) {
        boxes.push_back(std::make_unique<FakeBox>("IDLE-" + std::to_string(i),
                                                  ("127.0.1." + std::to_string(i + 1)).c_str()));
    }
    if (!running.LinkBoxes(boxes)) {
        state.SkipWithError("the boxes did not link");
        return;
    }
    const auto window = std::chrono::seconds(state.range(0));
    double cpuPerSecond = 0;
    PortwireLink::LoopStats loop;
    for (auto _ : state) {
        // This first call discards what linking produced, so the stats cover only the idle window.
        running.link.TakeLoopStats();
        const double before = ThreadCpuSeconds(running.loop.native_handle());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(window);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Loop-thread CPU seconds over wall seconds; 0.002 s used in 10 s gives 0.0002, shown as
        // 0.02 percent and 200 microseconds per second.
        cpuPerSecond = (ThreadCpuSeconds(running.loop.native_handle()) - before) / wall;
        loop = running.link.TakeLoopStats();
    }
    state.counters["loop_cpu_percent"] = cpuPerSecond * 100.0;
    state.counters["loop_passes"] = static_cast<double>(loop.passes);
    // longestBusy counts microseconds, so dividing by 1000 gives milliseconds.
    state.counters["loop_longest_busy_ms"] = static_cast<double>(loop.longestBusy.count()) / 1000.0;
    state.counters["loop_cpu_us_per_s"] = cpuPerSecond * 1e6;
}
// A single iteration with a 10-second window, reported in seconds.
BENCHMARK(BM_IdleLinksLoopCpu)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    // The private namespace is entered before any benchmark runs; if that fails the program ends
    // with status 1.
    if (!EnterPrivateNetwork(error)) {
        std::fprintf(stderr, "cannot enter a private network namespace: %s\n", error.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
