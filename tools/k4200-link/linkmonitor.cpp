/*
 * Runs the port monitor core without a window and prints what it does as timestamped lines. Run
 * loads the boxes through CPortMonitor, prints the box list and whether the link library is ready,
 * and may start a chain tariff follower. It then loops over three deadlines (drain events, tick,
 * look for missing boxes), waiting in poll on standard input until the nearest one. Input is cut
 * into lines, parsed by ParseLinkCommand and carried out by Execute as monitor or agent calls. The
 * core reports back through EventHandled, WarningsChanged and Message, and every line goes out
 * through Say.
 */
#include "tools/k4200-link/linkmonitor.h"

#include "common/settings.h"
#include "link/ceiatable.h"
#include "store/database_param.h"
#include "store/readdbconfig.h"
#include "tools/k4200-link/eventtext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
// Each period sets one of the loop's three deadlines; the trailing names are those of the window's
// timers.
constexpr auto kDrainPeriod = 100ms;         // tmMsg
constexpr auto kTickPeriod = 1000ms;         // tmCall
constexpr auto kLookAgainPeriod = 10000ms;   // tmEIAConnect
// Handed to CChainTariffFollower as its polling period.
constexpr auto kChainTariffPeriod = 5000ms;  // how often a new chain tariff is looked for

// Written only by OnStopSignal and read only by the loop condition in Run; volatile sig_atomic_t
// is the type a handler may write.
volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int) {
    g_stop = 1;
}

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a signal makes poll fail at once with EINTR, so the loop sees g_stop
    // without waiting out the timeout.
    action.sa_flags = 0;  // no restart: poll returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a closed output pipe then fails instead of killing the process.
    signal(SIGPIPE, SIG_IGN);
}

// Local time of day with milliseconds, e.g. "14:03:07.042", the milliseconds being the epoch
// milliseconds modulo 1000.
std::string Clock() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return text;
}

}  // namespace

LinkMonitor::LinkMonitor(std::FILE* out, const AgentOptions& options) : out_(out), options_(options) {}

LinkMonitor::~LinkMonitor() = default;

// One fprintf per line, flushed at once, so a reader of the pipe sees each line as it happens.
void LinkMonitor::Say(const std::string& line) {
    std::fprintf(out_, "%s %s\n", Clock().c_str(), line.c_str());
    std::fflush(out_);
}

void LinkMonitor::EventHandled(const PortEvent& event, const std::string& boxName) {
    std::string line = EventText(event, boxName);
    // An empty text from EventText means the event is not printed.
    if (line.empty()) return;
    // A negative index means the found box has no entry in the configured table.
    if (event.kind == PortEventKind::EiaFound && monitor_->EiaTable().GetIndexByName(boxName) < 0)
        line += " not configured";
    Say(line);
}

void LinkMonitor::WarningsChanged() {
    // Only the first warning is printed, and only when it differs from the last one; an empty list
    // clears lastWarning_, so the same warning coming back later is printed again.
    const auto& warnings = monitor_->Warnings();
    const std::string top = warnings.empty() ? std::string() : warnings.front();
    if (!top.empty() && top != lastWarning_) Say("warning " + top);
    lastWarning_ = top;
}

void LinkMonitor::Message(const std::string& text) {
    Say("message " + text);
}

int LinkMonitor::Run() {
    InstallStopSignals();
    database_param param;
    ReadDbConfig(&param);
    // The core takes this object as its view, so its callbacks reach Say; it must exist before any
    // other use of monitor_.
    monitor_ = std::make_unique<CPortMonitor>(*this, param, options_);
    if (!monitor_->InitData()) {
        Say("error: cannot load the boxes and phones from the database");
        return 1;
    }
    std::string boxes;
    int count = 0;
    // Every slot of the table is visited and empty names are skipped, e.g. "boxes 2: BOX-A BOX-B".
    for (int i = 0; i < CEiaTable::kEntries; ++i) {
        const std::string name = monitor_->EiaTable().Entry(i).name;
        if (name.empty()) continue;
        boxes += " " + name;
        ++count;
    }
    Say("boxes " + std::to_string(count) + ":" + boxes);
    CAgent& agent = *monitor_->Agent();
    if (!agent.LinkReady()) Say("error: the link library is not loaded; no box can link");
    Say("ready local=" + (agent.LocalIp().empty() ? std::string("any") : agent.LocalIp()) +
        " pcclock=" + (agent.UsesPcClock() ? "on" : "off"));
    // A shop that follows its chain's tariff takes each published version up while it runs.
    if (settings::ChainTariff()) {
        // The reload lambda holds the agent by reference; the follower is stopped before Run
        // returns, while monitor_ still owns that agent.
        follower_ = std::make_unique<CChainTariffFollower>(
            param, kChainTariffPeriod,
            [&agent](TariffReloadDone done) { agent.ReloadTariffs(std::move(done)); },
            [this](const std::string& line) { Say(line); });
        follower_->Start();
    }

    auto nextDrain = std::chrono::steady_clock::now() + kDrainPeriod;
    auto nextTick = std::chrono::steady_clock::now() + kTickPeriod;
    auto nextLook = std::chrono::steady_clock::now() + kLookAgainPeriod;
    while (g_stop == 0) {
        auto now = std::chrono::steady_clock::now();
        if (now >= nextDrain) {
            monitor_->DrainEvents();
            // Drain and look are rescheduled from now, so a late pass does not bring a burst of
            // catch-up passes.
            nextDrain = now + kDrainPeriod;
        }
        if (now >= nextTick) {
            monitor_->Tick();
            // Tick keeps a fixed cadence: deadline 10.0 s, pass at 10.3 s gives 11.0 s; if the
            // loop stalled to 12.5 s, 11.0 s is past, so the next becomes 13.5 s and missed ticks
            // are not replayed.
            nextTick += kTickPeriod;
            if (nextTick < now) nextTick = now + kTickPeriod;
        }
        if (now >= nextLook) {
            monitor_->LookForMissingBoxes();
            nextLook = now + kLookAgainPeriod;
        }
        // Time is read again so the wait leaves out the time the work took.
        now = std::chrono::steady_clock::now();
        const auto next = std::min({nextDrain, nextTick, nextLook});
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        // With input closed poll watches no descriptor and only sleeps; a negative wait is clamped
        // to 0, because a negative poll timeout would block without end.
        const int n =
            poll(&ready, inputOpen_ ? 1 : 0, static_cast<int>(std::max<long long>(0, wait.count())));
        // Only a quit stops the loop here; a signal gives n = -1 and the loop condition decides.
        if (n > 0 && !ReadInput()) break;
    }
    if (follower_) follower_->Stop();
    Say("end");
    return 0;
}

bool LinkMonitor::ReadInput() {
    char buffer[4096];
    // One read per wakeup; a line without its newline stays in input_ until more arrives.
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n <= 0) {
        // An interrupted read keeps input open and is retried on a later pass; end of file or any
        // other error stops watching stdin.
        if (n < 0 && errno == EINTR) return true;
        inputOpen_ = false;  // runs on without input, like the window without a keyboard
        return true;
    }
    input_.append(buffer, static_cast<std::size_t>(n));
    // Complete lines are handled in order; after a quit, the rest of the buffer is left unhandled.
    for (std::size_t end; (end = input_.find('\n')) != std::string::npos;) {
        const std::string line = input_.substr(0, end);
        input_.erase(0, end + 1);
        std::string error;
        const auto command = ParseLinkCommand(line, error);
        if (!command) {
            Say("error: " + error);
            continue;
        }
        if (!Execute(*command)) return false;
    }
    return true;
}

bool LinkMonitor::Execute(const LinkCommand& command) {
    CAgent& agent = *monitor_->Agent();
    switch (command.verb) {
        case LinkCommand::Verb::Nothing:
            return true;
        case LinkCommand::Verb::Quit:
            return false;
        case LinkCommand::Verb::Lock:
        case LinkCommand::Verb::Unlock:
            if (!monitor_->LockPort(command.box, command.port, command.verb == LinkCommand::Verb::Lock))
                Say("error: no lock command sent to " + command.box);
            return true;
        case LinkCommand::Verb::LockBox:
        case LinkCommand::Verb::UnlockBox:
            if (!monitor_->LockEia(command.box, command.verb == LinkCommand::Verb::LockBox))
                Say("error: " + command.box + " is not online or has no phones");
            return true;
        case LinkCommand::Verb::Status: {
            // Status is asked only of a box that is in the table and has a connection number;
            // otherwise the error line is printed.
            const int index = monitor_->EiaTable().GetIndexByName(command.box);
            const EiaEntry entry = monitor_->EiaTable().Entry(index);
            if (index < 0 || entry.conn_no < 0) {
                Say("error: " + command.box + " is not linked");
            } else {
                agent.OnQuery_Port_Status(entry.conn_no);
            }
            return true;
        }
        case LinkCommand::Verb::Find:
            // The name goes to the agent unchecked; an unknown box gives no line here.
            agent.FindReq(command.box.c_str());
            return true;
        case LinkCommand::Verb::Stats: {
            std::uint64_t passes = 0;
            std::int64_t longestUs = 0;
            if (!agent.LoopStats(passes, longestUs)) {
                Say("error: the link library counts nothing");
            } else {
                char text[96];
                std::snprintf(text, sizeof(text), "stats passes=%llu longest-busy-us=%lld",
                              static_cast<unsigned long long>(passes), static_cast<long long>(longestUs));
                Say(text);
            }
            return true;
        }
        case LinkCommand::Verb::Tariffs:
            // Told on the switch's own thread; a line is written whole whichever thread writes it.
            agent.ReloadTariffs([this](const TariffReloadResult& result) {
                char text[160];
                if (result.switched) {
                    std::snprintf(text, sizeof(text), "tariffs switched prefixes=%zu rules=%zu ms=%.0f",
                                  result.prefixes, result.rules, result.seconds * 1000);
                    Say(text);
                } else {
                    Say("tariffs kept: " + result.reason);
                }
            });
            return true;
    }
    return true;
}
