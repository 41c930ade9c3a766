// How long the link loop can leave the boxes unserved while many boxes link at once and calls
// go on: k4200-link with the real link library and a database server of its own, one scripted
// box sending an ended call every 10 ms, and fifteen eiabox boxes that all link at the same
// moment (each answered with a domain-name query and two port status queries 300 ms apart),
// then run calls and get every phone port locked at once (one port command every 100 ms per
// box). Runs in a private network namespace.
//
//   k4200_link_stall_bench [SECONDS] [--switch] [--dd] [--dump]
//       SECONDS   how long the scripted box keeps sending (default 8)
//       --switch  the shop's tariff holds 500,000 prefixes, and the tariffs are switched anew
//                 (k4200-link's "tariffs") every 2 s while the boxes link and call
//       --dd      beside it, dd writes 256 MiB files with conv=fsync one after the other on the
//                 database server's disk
//       --dump    beside it, the shop's backup: mysqldump of 1,000,000 history tickets in a loop
//
// The scripted box's calls go to a prefix with a tariff rule, so each one is rated by it.
//
// Prints the longest gap between two bill answers at the scripted box and the longest wait for
// one, the loop's longest busy stretch, and the shortest pause a box saw between two port
// commands of its whole-box lock. (The second status query keeps its 300 ms the same way, but a
// box cannot tell it from the port monitor's own query 600 ms after the link.)
#include "portwire/tests/support/privatenetwork.h"
#include "testsupport/dbtestsupport.h"
#include "tools/k4200-link/tests/linkinstance.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include <sys/wait.h>

using namespace linktest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLinkingBoxes = 15;
constexpr int kPhonesPerBox = 4;  // 60 booths: a shop has at most 64
constexpr auto kBillEvery = std::chrono::milliseconds(10);

// Runs the shell command again and again until stop; the last run is waited for.
std::thread Repeat(const std::string& command, const std::atomic<bool>& stop, int* runs) {
    return std::thread([command, &stop, runs] {
        while (!stop) {
            const int status = std::system(command.c_str());
            if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "failed: %s\n", command.c_str());
                return;
            }
            ++*runs;
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 8;
    bool switching = false;
    bool ddWriter = false;
    bool dumping = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--switch") {
            switching = true;
        } else if (std::string(argv[i]) == "--dd") {
            ddWriter = true;
        } else if (std::string(argv[i]) == "--dump") {
            dumping = true;
        } else {
            seconds = std::max(2, std::atoi(argv[i]));
        }
    }
    std::string error;
    if (!EnterPrivateNetwork(error)) {
        std::fprintf(stderr, "no private network namespace: %s\n", error.c_str());
        return 1;
    }
    storetest::PrivateServer server;
    storetest::TestDatabase db(server.Access());
    std::ostringstream seed;
    seed << "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('SCRIPTED', 1, 8)";
    for (int i = 0; i < kLinkingBoxes; ++i) seed << ",('" << BoxName(i) << "', " << i + 2 << ", 8)";
    seed << "; INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES ";
    for (int i = 0; i < kLinkingBoxes; ++i)
        for (int port = 0; port < kPhonesPerBox; ++port)
            seed << (i + port ? "," : "") << "(" << i * kPhonesPerBox + port + 1 << ", '" << BoxName(i)
                 << "', " << port << ", '" << 800 + i * kPhonesPerBox + port << "')";
    seed << ";";
    // The scripted box dials 010 numbers: a prefix with its rule and formula.
    seed << "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('010', 'TH003', 0.25, '北京');"
            "INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1);"
            "INSERT INTO tbl_rule VALUES ('TH003', 1);";
    db.Exec(seed.str());
    if (dumping) {
        db.Exec(
            "INSERT INTO tbl_ticket_hist (eia_name, eia_no, port_no, csn, caller, called, valid_flag, start_time,"
            " end_time, time_span, stime_span, counter, total_fee, pay_flag, call_type, rate) "
            "SELECT CONCAT('BOX-', LPAD(seq % 16, 2, '0')), seq % 16, seq % 64, seq, '101',"
            " CONCAT('010', 1000000 + seq), 1, '2024-05-06 10:10:25', '2024-05-06 10:12:30', 125, '00:02:05',"
            " 3, 0.91, '1', 'TH003', 0.3 FROM seq_1_to_1000000;");
    }
    if (switching) {
        // Mobile segments as a national table lists them: 0 and seven digits.
        db.Exec(
            "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) "
            "SELECT CONCAT('0', 1300000 + seq), 'TH005', 0.15, '北京' FROM seq_0_to_499999;"
            "INSERT INTO tbl_formula VALUES (3, 60, 1, 0.15, 60, 1, 0, 0);"
            "INSERT INTO tbl_rule VALUES ('TH005', 3);");
    }

    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    ScriptedBox scripted("SCRIPTED", "127.0.0.100");
    if (!scripted.Link() || !link.WaitLine("state SCRIPTED 51", kWait)) {
        std::fprintf(stderr, "the scripted box did not link\n%s", link.Output().c_str());
        return 1;
    }

    // The scripted box sends one ended call after the other, each as soon as the last one is
    // answered, and notes when every answer came.
    std::atomic<bool> stop{false};
    std::vector<Clock::time_point> answers;
    long longestWaitMs = 0;
    std::thread caller([&] {
        const std::string start = BoxTime14(1);
        Clock::time_point next = Clock::now();
        for (std::uint32_t n = 1; !stop; ++n) {
            std::this_thread::sleep_until(next);
            next += kBillEvery;
            const CommFrameBill bill =
                MakeBill(n, n, n % 8, BILL_FLAG_END, "010" + std::to_string(1000000 + n), start, 30);
            const Clock::time_point sent = Clock::now();
            if (!scripted.SendBill(bill)) break;
            if (!scripted.NextBillAck(std::chrono::milliseconds(10000))) break;
            answers.push_back(Clock::now());
            longestWaitMs = std::max<long>(
                longestWaitMs,
                std::chrono::duration_cast<std::chrono::milliseconds>(answers.back() - sent).count());
        }
    });

    // The disk's other writers start before the measured stretch.
    std::atomic<bool> stopWriters{false};
    std::vector<std::thread> writers;
    int ddRuns = 0;
    int dumpRuns = 0;
    if (ddWriter) {
        writers.push_back(Repeat("dd if=/dev/zero of='" + server.Folder() +
                                     "/dd-writer.out' bs=1M count=256 conv=fsync status=none",
                                 stopWriters, &ddRuns));
    }
    if (dumping) {
        const storetest::ServerAccess access = server.Access();
        writers.push_back(Repeat("mysqldump --single-transaction -S '" + access.socket + "' -u '" + access.user +
                                     "' '" + db.Name() + "' > '" + server.Folder() + "/backup.sql'",
                                 stopWriters, &dumpRuns));
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    link.Send("stats");  // starts the loop's figures anew
    std::vector<std::string> args{"--bill-retry", "600", "--interim", "600", "--program", "127.0.0.1"};
    for (int i = 0; i < kLinkingBoxes; ++i) {
        args.push_back(BoxName(i) + ",127.0.0." + std::to_string(i + 2) + ",8");
    }
    auto boxes = StartEiabox(args);
    // The program looked for its boxes when it started; these announce themselves, all at once.
    for (int i = 0; i < kLinkingBoxes; ++i) boxes->Send("announce " + BoxName(i));
    for (int i = 0; i < kLinkingBoxes; ++i) {
        if (!link.WaitLine("status " + BoxName(i), std::chrono::milliseconds(60000))) {
            std::fprintf(stderr, "%s did not link\n", BoxName(i).c_str());
            for (const std::string& line : link.LinesWith(BoxName(i)))
                std::fprintf(stderr, "%s\n", line.c_str());
            for (const std::string& line : boxes->LinesWith(BoxName(i)))
                std::fprintf(stderr, "%s\n", line.c_str());
            stop = true;
            caller.join();
            stopWriters = true;
            for (std::thread& writer : writers) writer.join();
            return 1;
        }
    }
    // Calls on the boxes that just linked, and every booth locked at once, while the scripted box
    // goes on.
    for (int i = 0; i < kLinkingBoxes; ++i)
        for (int port = 0; port < 8; ++port)
            boxes->Send("call " + BoxName(i) + " " + std::to_string(port) + " 0101234 1");
    for (int i = 0; i < kLinkingBoxes; ++i) link.Send("lockbox " + BoxName(i));
    const std::size_t switchesFrom = link.Lines();
    // Both outputs are read as they come, as a terminal would: a full pipe would stop
    // k4200-link's main thread (the window's thread) and with it the commands, or stop eiabox's
    // boxes from answering the link.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    Clock::time_point nextSwitch = Clock::now();
    while (Clock::now() < end) {
        if (switching && Clock::now() >= nextSwitch) {
            link.Send("tariffs");
            nextSwitch += std::chrono::seconds(2);
        }
        link.Lines();
        boxes->Lines();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    caller.join();
    stopWriters = true;
    for (std::thread& writer : writers) writer.join();
    const std::size_t from = link.Lines();
    link.Send("stats");
    const auto stats = link.WaitLine("stats passes=", kWait, from);

    long longestAnswerGapMs = 0;
    for (std::size_t i = 1; i < answers.size(); ++i) {
        longestAnswerGapMs = std::max<long>(
            longestAnswerGapMs,
            std::chrono::duration_cast<std::chrono::milliseconds>(answers[i] - answers[i - 1]).count());
    }
    // The port commands of each box's whole-box lock.
    std::map<std::string, std::vector<long>> locks;
    for (const std::string& line : boxes->LinesWith("< lock port=")) {
        const std::size_t box = line.find("BOX-");
        if (box != std::string::npos) locks[line.substr(box, 6)].push_back(EiaboxStamp(line));
    }
    long shortestLockPauseMs = -1;
    std::size_t lockCommands = 0;
    for (const auto& [name, stamps] : locks) {
        lockCommands += stamps.size();
        for (std::size_t i = 1; i < stamps.size(); ++i) {
            const long pause = stamps[i] - stamps[i - 1];
            shortestLockPauseMs = shortestLockPauseMs < 0 ? pause : std::min(shortestLockPauseMs, pause);
        }
    }
    std::printf("bills answered to the scripted box: %zu in %d s, one sent every %lld ms\n", answers.size(),
                seconds, static_cast<long long>(kBillEvery.count()));
    std::printf(
        "longest gap between two bill answers: %ld ms (goal under 50 ms); longest wait for one: %ld ms\n",
        longestAnswerGapMs, longestWaitMs);
    if (ddWriter) std::printf("beside it: %d dd runs of 256 MiB with conv=fsync\n", ddRuns);
    if (dumping) std::printf("beside it: %d mysqldump runs of 1,000,000 history tickets\n", dumpRuns);
    std::printf("link loop: %s\n", stats ? stats->substr(stats->find("stats ") + 6).c_str() : "no figures");
    if (switching) {
        for (const std::string& line : link.LinesWith("tariffs ", switchesFrom))
            std::printf("%s\n", line.c_str());
    }
    std::printf(
        "shortest pause between two port commands of a whole-box lock: %ld ms (designed 100 ms), %zu "
        "commands to %zu boxes\n",
        shortestLockPauseMs, lockCommands, locks.size());
    return 0;
}
