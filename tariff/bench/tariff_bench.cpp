// Figures of the tariff engine over a table shaped like a national one: 500,000 callee prefixes
// (mobile segments with a trunk zero, and area codes).
//
//   tariff_bench [benchmark options]
//
// Without a database the data files are written directly and the engine loads them, as a start
// without the database does; the file load, the memory of the tables and the rating throughput
// are measured. With K4200_BENCH_DB_SOCKET naming the socket of a MariaDB server on which the
// current user may create databases, the table is also put into a database of the benchmark's own
// (dropped at the end) and two more figures are taken: the whole start (export of the three tables
// plus the index build) and the longest-prefix SQL query per call that web billing systems use,
// against which the engine's rating rate is compared.
#include "store/database_param.h"
#include "tariff/crate.h"
#include "tariff/tariffrecords.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kPrefixes = 500000;
constexpr std::size_t kCalls = 1 << 16;  // distinct calls, rated round and round

// ---- the generated tariff ----

struct Tariff {
    std::vector<_TARIFF_DATA> prefixes;
    std::vector<_FORMULA_DATA> formulas;
    std::vector<_RULE_DATA> rules;
    std::vector<std::string> called;      // numbers under every prefix alike
    std::vector<std::string> shopCalled;  // numbers as a shop dials them: a few places very often
};

const char* const kCities[] = {"北京", "上海", "广州", "深圳", "杭州", "南京", "成都",
                               "重庆", "武汉", "西安", "天津", "苏州", "长沙", "郑州",
                               "青岛", "沈阳", "大连", "厦门", "福州", "济南"};

Tariff MakeTariff() {
    Tariff t;
    std::mt19937 random(4200);
    // Area codes: 010, 020..029 and four-digit codes 0310..0999 as far as needed for ~350.
    std::vector<std::string> areas = {"010"};
    for (int i = 20; i <= 29; ++i) areas.push_back("0" + std::to_string(i));
    for (int code = 310; areas.size() < 350; code += 2) areas.push_back("0" + std::to_string(code));
    for (const std::string& area : areas) {
        const char* city = kCities[random() % std::size(kCities)];
        t.prefixes.push_back(
            TariffRecordFromRow(area.c_str(), random() % 4 == 0 ? "TH001" : "TH002", "0.30", city));
    }
    // Mobile segments: a trunk zero, a three-digit network code and four more digits, the way
    // segment tables list them (0 + 1390000 … 0 + 1399999).
    const int networks[] = {130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 145, 147, 150, 151,
                            152, 153, 155, 156, 157, 158, 159, 166, 170, 171, 173, 175, 176, 177,
                            178, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 191, 198, 199};
    for (int segment = 0; t.prefixes.size() < kPrefixes; ++segment) {
        for (int network : networks) {
            if (t.prefixes.size() == kPrefixes) break;
            char key[16];
            std::snprintf(key, sizeof(key), "0%d%04d", network, segment);
            const char* city = kCities[random() % std::size(kCities)];
            t.prefixes.push_back(
                TariffRecordFromRow(key, random() % 3 == 0 ? "TH005" : "TH006", "0.15", city));
        }
    }
    auto formula = [](int id, int startdur, int startcount, double starttariff, int dur, int count,
                      double tariff, int type) {
        return _FORMULA_DATA{static_cast<std::int16_t>(id),
                             static_cast<std::uint16_t>(startdur),
                             static_cast<std::uint16_t>(startcount),
                             starttariff * 1000,
                             static_cast<std::uint16_t>(dur),
                             static_cast<std::uint16_t>(count),
                             tariff * 1000,
                             static_cast<std::uint8_t>(type)};
    };
    t.formulas = {formula(1, 180, 1, 0.22, 60, 1, 0.11, 1), formula(2, 60, 1, 0.3, 60, 1, 0.3, 0),
                  formula(3, 60, 1, 0.15, 60, 1, 0, 0), formula(4, 60, 1, 0.6, 6, 1, 0.06, 0)};
    t.rules = {RuleRecordFromRow("TH001", "1"), RuleRecordFromRow("TH002", "2"),
               RuleRecordFromRow("TH005", "3"), RuleRecordFromRow("TH006", "4")};

    auto numberUnder = [&](const _TARIFF_DATA& p) {
        std::string number = p.user_no;
        if (number.size() == 8) {
            // An 11-digit mobile number; 13x, 15x and 18x are dialled without the trunk zero.
            number += std::to_string(1000 + random() % 9000);
            if (number[2] == '3' || number[2] == '5' || number[2] == '8') number.erase(0, 1);
        } else {
            number += std::to_string(2000000 + random() % 8000000);
        }
        return number;
    };
    // The worst case for the caches: every prefix as likely as any other.
    for (std::size_t i = 0; i < kCalls; ++i)
        t.called.push_back(numberUnder(t.prefixes[random() % t.prefixes.size()]));
    // A shop's traffic: the k-th most called prefix is called in proportion to 1/k (Zipf), the
    // ranks given to the prefixes at random.
    std::vector<std::size_t> rankToPrefix(t.prefixes.size());
    for (std::size_t i = 0; i < rankToPrefix.size(); ++i) rankToPrefix[i] = i;
    std::shuffle(rankToPrefix.begin(), rankToPrefix.end(), random);
    std::vector<double> cumulative(t.prefixes.size());
    double sum = 0;
    for (std::size_t k = 0; k < cumulative.size(); ++k)
        cumulative[k] = sum += 1.0 / static_cast<double>(k + 1);
    std::uniform_real_distribution<double> uniform(0, sum);
    for (std::size_t i = 0; i < kCalls; ++i) {
        const std::size_t rank =
            std::lower_bound(cumulative.begin(), cumulative.end(), uniform(random)) - cumulative.begin();
        t.shopCalled.push_back(numberUnder(t.prefixes[rankToPrefix[std::min(rank, cumulative.size() - 1)]]));
    }
    return t;
}

template <class Record>
void WriteFile(const std::string& path, const std::vector<Record>& records, std::size_t size,
               bool (*encode)(const Record&, unsigned char*)) {
    std::string bytes(records.size() * size, '\0');
    for (std::size_t i = 0; i < records.size(); ++i)
        encode(records[i], reinterpret_cast<unsigned char*>(&bytes[i * size]));
    std::ofstream(path, std::ios::binary) << bytes;
}

// ---- the shared state of the run ----

struct Bench {
    Tariff tariff;
    std::string folder;  // scratch folder with data/ and the unreachable socket
    database_param nowhere{};
    std::unique_ptr<CRate> engine;      // loaded from the files, for the rating figures
    std::vector<CallTicket> calls;      // ended calls under every prefix alike
    std::vector<CallTicket> shopCalls;  // ended calls as a shop makes them
    // The database run, when a server is given.
    std::string socket;
    std::string schema;
    database_param db{};
    MYSQL* admin = nullptr;
};
Bench* g_bench = nullptr;

std::size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool AdminExec(MYSQL* handle, const std::string& sql) {
    if (mysql_real_query(handle, sql.data(), sql.size()) != 0) {
        std::fprintf(stderr, "tariff_bench: %s\n", mysql_error(handle));
        return false;
    }
    do {
        if (MYSQL_RES* result = mysql_store_result(handle)) mysql_free_result(result);
    } while (mysql_next_result(handle) == 0);
    return true;
}

std::string Quoted(MYSQL* handle, const char* text) {
    std::string out(std::strlen(text) * 2 + 1, '\0');
    out.resize(mysql_real_escape_string(handle, out.data(), text, std::strlen(text)));
    return "'" + out + "'";
}

std::string GroupCode(std::int16_t group) {
    char code[16];
    std::snprintf(code, sizeof(code), "TH%03d", group);
    return code;
}

// Puts the generated tariff into a database of the run's own.
bool SetUpDatabase(Bench& b) {
    b.admin = mysql_init(nullptr);
    if (mysql_real_connect(b.admin, nullptr, nullptr, nullptr, nullptr, 0, b.socket.c_str(),
                           CLIENT_MULTI_STATEMENTS) == nullptr) {
        std::fprintf(stderr, "tariff_bench: cannot connect to %s: %s\n", b.socket.c_str(),
                     mysql_error(b.admin));
        return false;
    }
    mysql_set_character_set(b.admin, "utf8mb4");
    b.schema = "k4200_bench_" + std::to_string(getpid());
    std::ifstream schemaFile(K4200_SCHEMA_SQL);
    std::stringstream schemaSql;
    schemaSql << schemaFile.rdbuf();
    if (!AdminExec(b.admin, "DROP DATABASE IF EXISTS " + b.schema + "; CREATE DATABASE " + b.schema +
                                " CHARACTER SET utf8mb4; USE " + b.schema + ";") ||
        !AdminExec(b.admin, schemaSql.str()))
        return false;
    std::string insert;
    for (std::size_t i = 0; i < b.tariff.prefixes.size(); ++i) {
        const _TARIFF_DATA& p = b.tariff.prefixes[i];
        insert += insert.empty() ? "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES " : ",";
        char rate[32];
        std::snprintf(rate, sizeof(rate), "%.3f", p.rate / 1000);
        insert += "(" + Quoted(b.admin, p.user_no) + ",'" + GroupCode(p.group_no) + "'," + rate + "," +
                  Quoted(b.admin, p.address) + ")";
        if (i % 5000 == 4999 || i + 1 == b.tariff.prefixes.size()) {
            if (!AdminExec(b.admin, insert)) return false;
            insert.clear();
        }
    }
    for (const _FORMULA_DATA& f : b.tariff.formulas) {
        char row[256];
        std::snprintf(row, sizeof(row), "INSERT INTO tbl_formula VALUES (%d,%u,%u,%.3f,%u,%u,%.3f,%u)",
                      f.formulaid, f.startdur, f.startcount, f.starttariff / 1000, f.dur, f.count,
                      f.tariff / 1000, f.type);
        if (!AdminExec(b.admin, row)) return false;
    }
    for (const _RULE_DATA& r : b.tariff.rules) {
        if (!AdminExec(b.admin, "INSERT INTO tbl_rule VALUES ('" + GroupCode(r.group_no) + "'," +
                                    std::to_string(r.formulaid) + ")"))
            return false;
    }
    b.db = SocketDbParam(b.socket, "", b.schema);
    return true;
}

// ---- the benchmarks ----

// The three data files read back with their trees, as a start without the database does.
void BM_LoadFiles(benchmark::State& state) {
    for (auto _ : state) {
        CRate rate(g_bench->folder + "/data/", g_bench->nowhere, 30);
        benchmark::DoNotOptimize(rate.TariffCount());
    }
}

// The whole start: export of the three tables into the files, then the load and the trees.
void BM_ExportAndIndex(benchmark::State& state) {
    for (auto _ : state) {
        CRate rate(g_bench->folder + "/dbdata/", g_bench->db, 30);
        if (!rate.Connected() || rate.TariffCount() != kPrefixes) state.SkipWithError("export incomplete");
    }
}

// Memory of the loaded tables and trees, counted and as the process's resident size grows.
void BM_TableMemory(benchmark::State& state) {
    std::size_t counted = 0, resident = 0;
    for (auto _ : state) {
        const std::size_t before = ResidentBytes();
        auto rate = std::make_unique<CRate>(g_bench->folder + "/data/", g_bench->nowhere, 30);
        resident = ResidentBytes() - before;
        counted = rate->TableBytes();
    }
    state.counters["tables_MB"] = static_cast<double>(counted) / (1 << 20);
    state.counters["resident_MB"] = static_cast<double>(resident) / (1 << 20);
}

// SortingBDR on one core; the argument picks the calls: 0 every prefix alike, 1 a shop's
// traffic, 2 the same 64 calls again and again, as the running fees of the booths' calls in
// progress are rated every second.
void BM_SortingBDR(benchmark::State& state) {
    const CRate& rate = *g_bench->engine;
    const std::vector<CallTicket>& calls = state.range(0) == 0 ? g_bench->calls : g_bench->shopCalls;
    const std::size_t mask = state.range(0) == 2 ? 63 : kCalls - 1;
    CallTicket out;
    std::size_t i = 0;
    for (auto _ : state) {
        rate.SortingBDR(calls[i++ & mask], out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// A rating thread that never pauses, as the listener thread rates bills, timing every rating
// (taking the tables in use for a call that starts, then pricing it) and noting when it first
// rated by each table set.
class Rater {
public:
    using Clock = std::chrono::steady_clock;
    explicit Rater(const CRate& rate) : rate_(rate), thread_([this] { Run(); }) {}
    ~Rater() {
        stop_ = true;
        thread_.join();
    }
    // Since the last call: the longest rating in microseconds, by the clock and by the rating
    // thread's own processor time (which leaves out the time the machine gave to others), and
    // the ratings that took a millisecond or more by the clock.
    struct Figures {
        double longestUs = 0, longestCpuUs = 0;
        long slow = 0;
    };
    Figures Take() {
        return {static_cast<double>(longestNs_.exchange(0)) / 1000,
                static_cast<double>(longestCpuNs_.exchange(0)) / 1000, slow_.exchange(0)};
    }
    // The longest rating (microseconds) that ran at some moment between from and to; ratings under
    // 20 us are not noted and count as 0. Forgets what it noted.
    double LongestBetween(Clock::time_point from, Clock::time_point to) {
        std::lock_guard<std::mutex> guard(lock_);
        double longest = 0;
        for (const auto& [begun, done] : slowLog_) {
            if (done >= from && begun <= to)
                longest = std::max(longest, std::chrono::duration<double, std::micro>(done - begun).count());
        }
        slowLog_.clear();
        return longest;
    }
    // When the rater first rated by the set, if it has.
    std::optional<Clock::time_point> FirstRatingBy(const CTariffTables* tables) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = firstSeen_.find(tables);
        if (found == firstSeen_.end()) return std::nullopt;
        return found->second;
    }

private:
    void Run() {
        CallTicket out;
        const CTariffTables* last = nullptr;
        for (std::size_t i = 0; !stop_; ++i) {
            const long long cpuBegun = ThreadCpuNs();
            const Clock::time_point begun = Clock::now();
            const CRate::Tables tables = rate_.CurrentTables();
            rate_.SortingBDR(*tables, g_bench->shopCalls[i & (kCalls - 1)], out);
            const Clock::time_point done = Clock::now();
            const long long cpu = ThreadCpuNs() - cpuBegun;
            benchmark::DoNotOptimize(out);
            const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(done - begun).count();
            if (ns > longestNs_.load(std::memory_order_relaxed)) longestNs_ = ns;
            if (cpu > longestCpuNs_.load(std::memory_order_relaxed)) longestCpuNs_ = cpu;
            if (ns >= 1000000) ++slow_;
            if (ns >= 20000) {
                std::lock_guard<std::mutex> guard(lock_);
                if (slowLog_.size() < 100000) slowLog_.emplace_back(begun, done);
            }
            if (tables.get() != last) {  // a switch: rare, so the lock costs nothing in the figures
                last = tables.get();
                std::lock_guard<std::mutex> guard(lock_);
                firstSeen_.emplace(last, done);
            }
        }
    }

    static long long ThreadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    const CRate& rate_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> longestNs_{0}, longestCpuNs_{0};
    std::atomic<long> slow_{0};
    std::mutex lock_;
    std::map<const CTariffTables*, Clock::time_point> firstSeen_;           // guarded by lock_
    std::vector<std::pair<Clock::time_point, Clock::time_point>> slowLog_;  // guarded by lock_
    std::thread thread_;
};

// The switch to new tables while another thread rates without pause: the time from the request
// to the first rating by the new tables, and the longest single rating meanwhile, against the
// longest over as long a stretch without a switch. The switch is Reload on a thread of its own,
// as the agent runs it; the old tables are freed afterwards by CollectRetired, also timed.
void BM_LiveReload(benchmark::State& state) {
    CRate rate(g_bench->folder + "/livedata/", g_bench->db, 30);
    if (rate.TariffCount() != kPrefixes) {
        state.SkipWithError("export incomplete");
        return;
    }
    using Clock = Rater::Clock;
    Rater rater(rate);
    double inUseMs = 0, reloadMs = 0, aroundSwitchUs = 0, whileFreeingUs = 0, freeMs = 0;
    Rater::Figures during, quiet;
    auto keep = [](Rater::Figures& kept, const Rater::Figures& now) {
        kept.longestUs = std::max(kept.longestUs, now.longestUs);
        kept.longestCpuUs = std::max(kept.longestCpuUs, now.longestCpuUs);
        kept.slow += now.slow;
    };
    for (auto _ : state) {
        // A stretch without a switch first, about as long as a switch takes.
        rater.Take();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(reloadMs > 0 ? static_cast<long>(reloadMs) : 2000));
        keep(quiet, rater.Take());

        const Clock::time_point asked = Clock::now();
        TariffReloadResult result;
        std::thread switcher([&] { result = rate.Reload(); });
        switcher.join();
        const Clock::time_point finished = Clock::now();
        if (!result.switched) {
            state.SkipWithError(result.reason.c_str());
            return;
        }
        const CRate::Tables fresh = rate.CurrentTables();
        std::optional<Clock::time_point> inUse;
        while (!(inUse = rater.FirstRatingBy(fresh.get()))) std::this_thread::yield();
        // The ratings within 2 ms of the switch itself: the one it could have held up.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        aroundSwitchUs =
            std::max(aroundSwitchUs, rater.LongestBetween(*inUse - std::chrono::milliseconds(2),
                                                          *inUse + std::chrono::milliseconds(2)));
        // A rating may still have held the old set at the switch; it goes with this collection.
        const Clock::time_point freeing = Clock::now();
        rate.CollectRetired();
        const Clock::time_point freed = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        whileFreeingUs = std::max(whileFreeingUs, rater.LongestBetween(freeing, freed));
        freeMs = std::max(freeMs, std::chrono::duration<double, std::milli>(freed - freeing).count());
        keep(during, rater.Take());
        inUseMs = std::max(inUseMs, std::chrono::duration<double, std::milli>(*inUse - asked).count());
        reloadMs = std::max(reloadMs, std::chrono::duration<double, std::milli>(finished - asked).count());
    }
    rate.CollectRetired();
    state.counters["in_use_ms"] = inUseMs;
    state.counters["reload_ms"] = reloadMs;
    state.counters["around_switch_us"] = aroundSwitchUs;
    state.counters["while_freeing_us"] = whileFreeingUs;
    state.counters["free_ms"] = freeMs;
    state.counters["longest_rating_us"] = during.longestUs;
    state.counters["longest_rating_cpu_us"] = during.longestCpuUs;
    state.counters["slow_ratings"] = static_cast<double>(during.slow);
    state.counters["quiet_longest_rating_us"] = quiet.longestUs;
    state.counters["quiet_longest_rating_cpu_us"] = quiet.longestCpuUs;
    state.counters["quiet_slow_ratings"] = static_cast<double>(quiet.slow);
    state.counters["retired_left"] = static_cast<double>(rate.RetiredCount());
}

// The same calls priced by the longest-prefix query: every prefix of the number in one IN list,
// the longest match first.
void BM_SqlLongestPrefix(benchmark::State& state) {
    MYSQL* handle = g_bench->admin;
    std::size_t i = 0;
    for (auto _ : state) {
        const CallTicket& call = g_bench->calls[i++ & (kCalls - 1)];
        std::string key = call.called;
        if (key.size() > 1 && key[0] == '1' && (key[1] == '3' || key[1] == '5' || key[1] == '8'))
            key = "0" + key;
        std::string sql = "select user_no, group_no, rate, address from tbl_cgrp where user_no in (";
        for (std::size_t n = 1; n <= key.size() && n <= kMaxPrefixLength; ++n) {
            sql += n == 1 ? "'" : ",'";
            sql.append(key, 0, n);
            sql += "'";
        }
        sql += ") order by length(user_no) desc limit 1";
        if (mysql_real_query(handle, sql.data(), sql.size()) != 0) {
            state.SkipWithError(mysql_error(handle));
            break;
        }
        MYSQL_RES* result = mysql_store_result(handle);
        benchmark::DoNotOptimize(result != nullptr ? mysql_fetch_row(result) : nullptr);
        if (result != nullptr) mysql_free_result(result);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Keeps the figures the summary at the end needs, and prints the usual console report.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name + run.run_name.args;
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end()) rates[name] = items->second.value;
            times[name] = run.GetAdjustedRealTime();
            for (const auto& [counter, value] : run.counters) counters[name + "." + counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates, times, counters;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Bench bench;
    g_bench = &bench;
    char folder[] = "/tmp/tariff_bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    bench.folder = folder;
    // The scratch folder goes whichever way the run ends.
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeFolder{folder};
    mkdir((bench.folder + "/data").c_str(), 0755);
    bench.nowhere = SocketDbParam(bench.folder + "/no-server.sock", "", "ipdb");

    std::printf("tariff_bench: generating %zu prefixes and %zu calls\n", kPrefixes, kCalls);
    bench.tariff = MakeTariff();
    const std::string data = bench.folder + "/data/";
    WriteFile(data + "USR_CGRP.DAT", bench.tariff.prefixes, tariff_layout::kSize, EncodeTariffRecord);
    WriteFile(data + "FORMULA.DAT", bench.tariff.formulas, formula_layout::kSize, EncodeFormulaRecord);
    WriteFile(data + "RULE.DAT", bench.tariff.rules, rule_layout::kSize, EncodeRuleRecord);
    bench.engine = std::make_unique<CRate>(data, bench.nowhere, 30);
    for (auto [numbers, calls] : {std::pair{&bench.tariff.called, &bench.calls},
                                  std::pair{&bench.tariff.shopCalled, &bench.shopCalls}}) {
        for (const std::string& number : *numbers) {
            CallTicket call;
            std::snprintf(call.called, sizeof(call.called), "%s", number.c_str());
            call.valid_flag = 1;
            call.time_span = 30 + static_cast<std::uint32_t>(call.called[5]) * 7 % 600;
            call.frame_kind = EIA_BILL_ACCOUNT_OFF;
            CallTicket check;
            if (bench.engine->SortingBDR(call, check) != 1) {
                std::fprintf(stderr, "tariff_bench: call %s finds no tariff\n", number.c_str());
                return 1;
            }
            calls->push_back(call);
        }
    }

    benchmark::RegisterBenchmark("BM_LoadFiles", BM_LoadFiles)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("BM_TableMemory", BM_TableMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_SortingBDR", BM_SortingBDR)
        ->ArgName("calls")
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->UseRealTime();
    const char* socket = std::getenv("K4200_BENCH_DB_SOCKET");
    bool withDb = false;
    if (socket == nullptr || *socket == '\0') {
        std::printf(
            "tariff_bench: K4200_BENCH_DB_SOCKET is not set: the export and the SQL comparison are "
            "skipped (set it to the socket of a MariaDB server to measure them)\n");
    } else {
        bench.socket = socket;
        std::printf("tariff_bench: loading %zu prefixes into a database on %s\n", kPrefixes, socket);
        withDb = SetUpDatabase(bench);
        if (withDb) {
            mkdir((bench.folder + "/dbdata").c_str(), 0755);
            benchmark::RegisterBenchmark("BM_ExportAndIndex", BM_ExportAndIndex)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            benchmark::RegisterBenchmark("BM_LiveReload", BM_LiveReload)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5)
                ->UseRealTime();
            // Wall-clock time: the work happens in the server, not in this process.
            benchmark::RegisterBenchmark("BM_SqlLongestPrefix", BM_SqlLongestPrefix)
                ->MinTime(3.0)
                ->UseRealTime();
        } else {
            std::printf(
                "tariff_bench: the database could not be prepared: the export and the SQL comparison "
                "are skipped\n");
        }
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSummary (%zu prefixes):\n", kPrefixes);
    auto figure = [&](const std::map<std::string, double>& map, const std::string& key) {
        const auto it = map.find(key);
        return it != map.end() ? it->second : -1.0;
    };
    std::printf("  load of the three files with both trees: %.0f ms (goal < 500 ms)\n",
                figure(reporter.times, "BM_LoadFiles"));
    std::printf("  tables and trees: %.1f MB counted, %.1f MB resident (goal < 64 MB)\n",
                figure(reporter.counters, "BM_TableMemory.tables_MB"),
                figure(reporter.counters, "BM_TableMemory.resident_MB"));
    const double engineRate = figure(reporter.rates, "BM_SortingBDRcalls:0");
    std::printf("  SortingBDR on one core, every prefix alike: %.2f million ratings/s (goal >= 5)\n",
                engineRate / 1e6);
    std::printf("  SortingBDR on one core, a shop's traffic (Zipf): %.2f million ratings/s\n",
                figure(reporter.rates, "BM_SortingBDRcalls:1") / 1e6);
    std::printf("  SortingBDR on one core, 64 running calls re-rated: %.2f million ratings/s\n",
                figure(reporter.rates, "BM_SortingBDRcalls:2") / 1e6);
    if (withDb) {
        std::printf("  export and index build at start: %.0f ms (goal < 3000 ms)\n",
                    figure(reporter.times, "BM_ExportAndIndex"));
        auto live = [&](const char* name) {
            return figure(reporter.counters, std::string("BM_LiveReload.") + name);
        };
        std::printf("  live switch: new tables in use %.0f ms after the request (the whole reload %.0f ms)\n",
                    live("in_use_ms"), live("reload_ms"));
        std::printf(
            "    longest rating within 2 ms of the switch %.1f us; while the old tables were freed (%.1f ms) "
            "%.1f us (ratings under 20 us count as 0; goal: under 1000 us)\n",
            live("around_switch_us"), live("free_ms"), live("while_freeing_us"));
        std::printf(
            "    longest rating during the switches %.1f us (%.1f us of the rater's own processor time), "
            "%.0f ratings of 1 ms or more;\n    as long without a switch: %.1f us (%.1f us), %.0f of 1 ms "
            "or more (the machine's own scheduling)\n",
            live("longest_rating_us"), live("longest_rating_cpu_us"), live("slow_ratings"),
            live("quiet_longest_rating_us"), live("quiet_longest_rating_cpu_us"), live("quiet_slow_ratings"));
        const double sqlRate = figure(reporter.rates, "BM_SqlLongestPrefix");
        std::printf(
            "  longest-prefix SQL query per call: %.0f lookups/s; the engine rates %.0f times as many\n",
            sqlRate, sqlRate > 0 ? engineRate / sqlRate : 0.0);
        AdminExec(bench.admin, "DROP DATABASE IF EXISTS " + bench.schema);
    }
    if (bench.admin != nullptr) mysql_close(bench.admin);
    bench.engine.reset();
    return 0;
}
