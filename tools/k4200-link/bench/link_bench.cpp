// Ended calls per second through the whole stack: eiabox with 16 boxes of 64 ports, the link
// library, the agent in k4200-link and MariaDB; against the bare rate of the same two statements
// on the same server. Runs in a private network namespace with a database server of its own.
//
//   k4200_link_bench [ROUNDS [BOXES]] [--rate CALLS]
//       every round starts a 1-second call on each port (16 x 64), all at once, so its end bills
//       come in one burst; with --rate the calls of every round start one after the other at
//       CALLS a second instead, so the end bills come at that steady rate (the answer times of a
//       shop's normal traffic rather than of a burst the path must queue)
//
// Both programs print every frame, and block once their output pipe is full: the driver reads
// both outputs all the time, or its reading would set the pace.
#include "portwire/tests/support/privatenetwork.h"
#include "store/cdatabase.h"
#include "testsupport/dbtestsupport.h"
#include "tools/k4200-link/tests/linkinstance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

using namespace linktest;

namespace {

int kBoxes = 16;
constexpr int kPorts = 64;

double BareRate(storetest::TestDatabase& db, int count) {
    testsupport::TempDir dir;
    CDatabase bare(dir / "tickets.journal");
    if (bare.Connect(db.Param()) != 1) return 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        CallTicket ticket = storetest::SampleTicket(static_cast<std::uint32_t>(900000 + i));
        bare.StoreTicket(ticket, "BARE");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    db.Exec("delete from tbl_ticket; delete from tbl_dup_check;");
    return count / seconds;
}

// Reads what both programs printed so far, and pauses a moment: a full output pipe stops
// either program (eiabox prints a line for every frame).
void Drain(ChildProcess& boxes, ChildProcess& link) {
    boxes.Lines();
    link.Lines();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    double steadyRate = 0;  // calls started a second; 0: every round at once
    for (int i = 1, plain = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--rate" && i + 1 < argc) {
            steadyRate = std::max(1.0, std::atof(argv[++i]));
        } else if (plain++ == 0) {
            rounds = std::max(1, std::atoi(argv[i]));
        } else {
            kBoxes = std::clamp(std::atoi(argv[i]), 1, 16);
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
    seed << "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ";
    for (int i = 0; i < kBoxes; ++i)
        seed << (i ? "," : "") << "('" << BoxName(i) << "', " << i + 1 << ", 64)";
    seed << "; INSERT INTO tbl_cgrp VALUES ('010', 'TH003', 0.25, 'x');"
            " INSERT INTO tbl_formula VALUES (1, 180, 1, 0.5, 60, 1, 0.2, 1); INSERT INTO tbl_rule VALUES "
            "('TH003', 1);";
    db.Exec(seed.str());

    // The server's flush time drifts on a shared disk, so the bare rate is taken before and after
    // the calls and the ratio uses their mean.
    const double bareBefore = BareRate(db, 2000);

    LinkInstance instance(db.Param());
    std::vector<std::string> args{"--bill-retry", "600", "--interim", "600"};
    for (int i = 0; i < kBoxes; ++i) {
        args.push_back(BoxName(i) + ",127.0.0." + std::to_string(i + 2) + "," + std::to_string(kPorts));
    }
    auto boxes = StartEiabox(args);
    ChildProcess& link = instance.Start();
    for (int i = 0; i < kBoxes; ++i) {
        if (!link.WaitLine("status " + BoxName(i), std::chrono::milliseconds(60000))) {
            std::fprintf(stderr, "%s did not link\n%s", BoxName(i).c_str(), link.Output().c_str());
            return 1;
        }
    }

    auto commits = [&] {
        const storetest::Rows rows = db.Query("show global status like 'Com_commit'");
        return rows.empty() || rows[0].size() < 2 ? 0L : std::atol(rows[0][1].c_str());
    };
    const long commitsBefore = commits();
    long busyMs = 0;
    std::vector<long> latencies;
    int ended = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::size_t from = boxes->Lines();
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kBoxes; ++i) {
            std::string commands;
            for (int port = 0; port < kPorts; ++port) {
                const std::string command = "call " + BoxName(i) + " " + std::to_string(port) + " 0101234 1";
                if (steadyRate <= 0) {
                    commands += (commands.empty() ? "" : "\n") + command;
                    continue;
                }
                const auto due =
                    started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>((i * kPorts + port) / steadyRate));
                while (std::chrono::steady_clock::now() < due) Drain(*boxes, link);
                boxes->Send(command);
            }
            // A box's commands in one write, small enough for the pipe.
            if (!commands.empty()) boxes->Send(commands);
            Drain(*boxes, link);
        }
        // Every end bill's send and answer, per box and ulCsn, from the box's own stamps; read as
        // the lines come, until the round's last end bill is answered.
        std::map<std::string, long> sent;
        long first = -1, last = -1;
        int answered = 0;
        std::size_t scanned = from;
        auto scan = [&] {
            const std::vector<std::string> lines = boxes->LinesWith("", scanned);
            scanned += lines.size();
            for (const std::string& line : lines) {
                const std::size_t box = line.find("BOX-");
                if (box == std::string::npos) continue;
                const std::string name = line.substr(box, 6);
                const std::size_t csn = line.find("csn=");
                if (csn == std::string::npos) continue;
                const std::string key = name + "/" + line.substr(csn + 4, line.find(' ', csn) - csn - 4);
                if (line.find("> bill csn=") != std::string::npos &&
                    line.find(" flag=1 ") != std::string::npos) {
                    sent[key] = EiaboxStamp(line);
                    if (first < 0) first = EiaboxStamp(line);
                } else if (line.find("< bill-ack csn=") != std::string::npos) {
                    const auto it = sent.find(key);
                    if (it == sent.end()) continue;
                    latencies.push_back(EiaboxStamp(line) - it->second);
                    last = std::max(last, EiaboxStamp(line));
                    ++answered;
                }
            }
        };
        const int target = (round + 1) * kBoxes * kPorts;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (answered < kBoxes * kPorts ||
               db.Scalar("select count(*) from tbl_ticket") != std::to_string(target)) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (std::chrono::steady_clock::now() < next) {
                Drain(*boxes, link);
                scan();
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "round %d: %s of %d calls stored, %d end bills answered\n", round + 1,
                             db.Scalar("select count(*) from tbl_ticket").c_str(), target, answered);
                for (const std::string& line : link.LinesWith("end "))
                    std::fprintf(stderr, "%s\n", line.c_str());
                for (const std::string& line : boxes->LinesWith("!"))
                    std::fprintf(stderr, "%s\n", line.c_str());
                return 1;
            }
        }
        ended += answered;
        busyMs += std::max(1L, last - first);
    }
    const long groupCommits = commits() - commitsBefore;
    const double bareAfter = BareRate(db, 2000);
    const double bare = (bareBefore + bareAfter) / 2;
    std::sort(latencies.begin(), latencies.end());
    const double rate = ended * 1000.0 / static_cast<double>(busyMs);
    const long p99 = latencies.empty() ? -1 : latencies[latencies.size() * 99 / 100];
    const long p50 = latencies.empty() ? -1 : latencies[latencies.size() / 2];
    std::printf("bare insert rate (StoreTicket, same server): %.0f tickets/s (%.0f before, %.0f after)\n",
                bare, bareBefore, bareAfter);
    std::printf("ended calls through eiabox, link, agent, MariaDB: %d in %.2f s of %s: %.0f calls/s\n", ended,
                busyMs / 1000.0, steadyRate > 0 ? "steady calls" : "bursts", rate);
    std::printf("commits of the agent: %ld, %.1f tickets each\n", groupCommits,
                groupCommits > 0 ? static_cast<double>(ended) / static_cast<double>(groupCommits) : 0.0);
    std::printf("ratio to the bare rate: %.2f (goal 5)\n", bare > 0 ? rate / bare : 0.0);
    if (steadyRate > 0) {
        std::printf(
            "end bill sent -> answer received: p50 %ld ms, p99 %ld ms (goal 20 ms; %.0f calls started a "
            "second, their end bills as steady)\n",
            p50, p99, steadyRate);
    } else {
        std::printf(
            "end bill sent -> answer received: p50 %ld ms, p99 %ld ms (goal 20 ms; bursts of %d end bills)\n",
            p50, p99, kBoxes * kPorts);
    }
    return 0;
}
