// Stores ended-call tickets through CDatabase::StoreTicket and, in the same run, the same two
// inserts (duplicate-check key and ticket row, in one transaction) through a bare client loop,
// each on its own and then alternating ticket by ticket; prints the rates, the ratio of the
// alternating run, and the plans of the booth, history and pay-record queries.
//
//   store_bench [benchmark options]
// K4200_BENCH_DB_SOCKET names a running server (the current user must be able to create
// databases on it); without it a server of its own is started on a temporary data folder.
#include "store/bench/benchdatabase.h"
#include "store/cdatabase.h"
#include "store/sqltext.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>


namespace {

// Set by main before any benchmark runs; the benchmarks and PrintPlans reach the database through
// it.
BenchDatabase* g_db = nullptr;
std::map<std::string, double> g_rates;  // tickets per second of each benchmark's last run




// Only the serial varies between tickets. For example, serial 37 gives port 37 % 16 = 5 and called
// "00000000037": a 0 followed by ten zero-padded digits.
CallTicket Ticket(std::uint32_t serial) {
    CallTicket t;
    t.csn = serial;
    t.eia_no = 3;
    t.port_no = static_cast<std::uint8_t>(serial % 16);
    t.valid_flag = 1;
    std::strcpy(t.caller, "8801");
    std::snprintf(t.called, sizeof(t.called), "0%010u", serial);
    std::strcpy(t.start_time, "2024-05-06 10:10:25");
    std::strcpy(t.end_time, "2024-05-06 10:12:30");
    t.time_span = 125;
    std::strcpy(t.stime_span, "00:02:05");
    std::strcpy(t.call_type, "TH002");
    t.rate = 30;
    t.counter = 3;
    t.total_fee = 90;
    t.frame_kind = EIA_BILL_ACCOUNT_OFF;
    return t;
}

// One counter is shared by every benchmark and every run. Each ticket gets a new called number, so
// the duplicate-check key, which includes it, does not repeat.
std::uint32_t g_serial = 1;

// The rate is iterations over the wall time of the whole loop. For example, 6000 tickets in 3.0 s
// give 2000 tickets/s. Zero time gives 0. A later run of the same benchmark overwrites the stored
// rate.
void Record(benchmark::State& state, const std::string& name, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
    state.counters["tickets/s"] = rate;
    g_rates[name] = rate;
}

void BM_StoreTicket(benchmark::State& state) {
    // The journal file lies in the temporary folder, which the BenchDatabase destructor removes.
    CDatabase database(g_db->Folder() + "/tickets.journal");
    database_param param = SocketDbParam(g_db->Socket(), "", g_db->Name());
    if (database.Connect(param) != 1) {
        state.SkipWithError(database.ErrorText().c_str());
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    // Timing starts after the connect, so setup is not counted; each iteration stores one new
    // ticket.
    for (auto _ : state) {
        const CallTicket t = Ticket(g_serial++);
        if (database.StoreTicket(t, "00-11-22-33-44-55") != 1) {
            state.SkipWithError(database.ErrorText().c_str());
            break;
        }
    }
    Record(state, "StoreTicket", std::chrono::steady_clock::now() - begin);
}

std::string Escaped(MYSQL* handle, const char* text) {
    // The client library may write up to twice the input length plus a terminator.
    std::vector<char> buffer(std::strlen(text) * 2 + 1);
    const unsigned long n = mysql_real_escape_string(handle, buffer.data(), text, std::strlen(text));
    return std::string(buffer.data(), n);
}

// What a careful hand-written client does for one ticket: the same two statements with escaped
// values, in one transaction.
bool BareStore(MYSQL* handle, const CallTicket& t) {
    // For example, eia_no 3 and port 5 give "0305", and the key is end_time + "0305" + called.
    char numbers[16];
    std::snprintf(numbers, sizeof(numbers), "%02d%02d", t.eia_no, t.port_no);
    const std::string key = std::string(t.end_time) + numbers + t.called;
    const std::string dup =
        "insert LOW_PRIORITY into tbl_dup_check (Ind_dup) values('" + Escaped(handle, key.c_str()) + "')";
    char head[64];
    // These pieces carry the quotes and commas between the escaped strings, so the values follow
    // the column list in order.
    std::snprintf(head, sizeof(head), "',%d,%d,%u,'", t.eia_no, t.port_no, t.csn);
    char flag[32];
    std::snprintf(flag, sizeof(flag), "','%d','0','", t.valid_flag);
    char tail[256];
    std::snprintf(tail, sizeof(tail), ",%u,%u,%f,'0','", t.time_span, t.counter, t.total_fee);
    char rate[64];
    std::snprintf(rate, sizeof(rate), "',%f )", t.rate);
    const std::string ticket =
        "insert LOW_PRIORITY into tbl_ticket (eia_name,eia_no,port_no,csn,called,valid_flag,caller_flag,"
        "start_time,end_time,time_span,counter,total_fee,pay_flag,stime_span,caller,call_type,Rate)  "
        "values('" +
        Escaped(handle, "00-11-22-33-44-55") + head + Escaped(handle, t.called) + flag +
        Escaped(handle, t.start_time) + "','" + Escaped(handle, t.end_time) + "'" + tail +
        Escaped(handle, t.stime_span) + "','" + Escaped(handle, t.caller) + "','" +
        Escaped(handle, t.call_type) + rate;
    // Stops at the first statement that fails and returns false, and the caller reports that
    // statement's error.
    return mysql_query(handle, "START TRANSACTION") == 0 &&
           mysql_real_query(handle, dup.data(), dup.size()) == 0 &&
           mysql_real_query(handle, ticket.data(), ticket.size()) == 0 && mysql_query(handle, "COMMIT") == 0;
}

// A bare connection with no CDatabase. It shares g_serial, so none of its tickets repeats another
// benchmark's.
void BM_BareClientLoop(benchmark::State& state) {
    MYSQL* handle = g_db->Open();
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!BareStore(handle, Ticket(g_serial++))) {
            state.SkipWithError(mysql_error(handle));
            break;
        }
    }
    Record(state, "BareClientLoop", std::chrono::steady_clock::now() - begin);
    mysql_close(handle);
}

// Both ways in turn, ticket by ticket, each timed on its own: the disk's flush time drifts by a
// factor of two and more on a busy machine, and alternating makes both ways see the same drift.
void BM_Interleaved(benchmark::State& state) {
    CDatabase database(g_db->Folder() + "/tickets.journal");
    if (database.Connect(SocketDbParam(g_db->Socket(), "", g_db->Name())) != 1) {
        state.SkipWithError(database.ErrorText().c_str());
        return;
    }
    MYSQL* handle = g_db->Open();
    // Only the time spent inside each way's call is summed; the loop's own overhead is counted in
    // neither.
    std::chrono::steady_clock::duration store{}, bare{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (database.StoreTicket(Ticket(g_serial++), "00-11-22-33-44-55") != 1) {
            state.SkipWithError(database.ErrorText().c_str());
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (!BareStore(handle, Ticket(g_serial++))) {
            state.SkipWithError(mysql_error(handle));
            break;
        }
        bare += std::chrono::steady_clock::now() - t1;
        // t1 - t0 is the StoreTicket call; now - t1 is the bare client's.
        store += t1 - t0;
    }
    // Each iteration stores one ticket each way, so both rates divide by n. For example, 4000
    // tickets in 2.0 s against 1.6 s give 2000 and 2500 per second, a ratio of 0.8.
    const double n = static_cast<double>(state.iterations());
    const double storeRate = n / std::chrono::duration<double>(store).count();
    const double bareRate = n / std::chrono::duration<double>(bare).count();
    state.counters["StoreTicket/s"] = storeRate;
    state.counters["bare/s"] = bareRate;
    state.counters["ratio"] = storeRate / bareRate;
    g_rates["interleaved StoreTicket"] = storeRate;
    g_rates["interleaved bare"] = bareRate;
    mysql_close(handle);
}

// Wall time, since most of each store is spent waiting on the server. The interleaved run gets
// longer so that drift evens out.
BENCHMARK(BM_StoreTicket)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_BareClientLoop)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Interleaved)->UseRealTime()->MinTime(10.0);

void PrintPlans() {
    MYSQL* handle = g_db->Open(CLIENT_MULTI_STATEMENTS);
    // Copies the stored tickets into history, spaced one minute apart by serial and marked paid.
    // Then adds 20000 pay records from the server's sequence table and refreshes the optimizer
    // statistics. For example, csn 90 starts 90 minutes after the base midnight and ends 2 minutes
    // later.
    g_db->Exec(handle,
         "insert into tbl_ticket_hist select * from tbl_ticket;"
         "update tbl_ticket_hist set start_time = date_format('2024-01-01' + interval csn minute,'%Y-%m-%d "
         "%H:%i:%s'),"
         " end_time = date_format('2024-01-01' + interval csn + 2 minute,'%Y-%m-%d %H:%i:%s'), pay_flag='1';"
         "insert into tbl_pay_record (user_csn,user_id,phone_id,oper_date,oper_mode) "
         "select concat('op', seq % 20, '20240101', lpad(seq, 5, '0')), concat('op', seq % 20), seq % 64, "
         "date_format('2024-01-01' + interval seq minute,'%Y-%m-%d %H:%i:%s'), concat('CZ00', 2 + seq % 5) "
         "from seq_1_to_20000;"
         "analyze table tbl_ticket, tbl_ticket_hist, tbl_pay_record");
    const char* queries[] = {
        "select csn,called,valid_flag,caller_flag,start_time,end_time,time_span,stime_span,total_fee,counter "
        "from "
        "tbl_ticket where eia_name = '00-11-22-33-44-55' and port_no=5 and pay_flag='0'",
        "select "
        "csn,called,valid_flag,caller_flag,start_time,end_time,time_span,stime_span,total_fee,counter,Rate,"
        "call_type from tbl_ticket_hist where pay_flag='1'  and start_time >='2024-01-02 00:00:00' and "
        "end_time <='2024-01-02 12:00:00'",
        "select imprest_fee from  tbl_pay_record where phone_id=5 and oper_mode not in ('CZ004','CZ006')",
        "select max(user_csn) muser_csn from tbl_pay_record  where user_id='op3'",
    };
    for (const char* query : queries) {
        const std::string explain = std::string("explain ") + query;
        // A failed explain leaves no result, and that query is skipped without a message.
        mysql_real_query(handle, explain.data(), explain.size());
        MYSQL_RES* result = mysql_store_result(handle);
        if (result == nullptr) continue;
        std::printf("\nEXPLAIN %s\n", query);
        const unsigned fields = mysql_num_fields(result);
        MYSQL_FIELD* names = mysql_fetch_fields(result);
        // A header of column names joined by " | ", then one line per row, with SQL nulls printed
        // as NULL.
        for (unsigned i = 0; i < fields; ++i) std::printf("%s%s", i ? " | " : "", names[i].name);
        std::printf("\n");
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            for (unsigned i = 0; i < fields; ++i)
                std::printf("%s%s", i ? " | " : "", row[i] ? row[i] : "NULL");
            std::printf("\n");
        }
        mysql_free_result(result);
    }
    mysql_close(handle);
}


}  // namespace

// Benchmark flags are consumed first; a database that fails to set up ends the run with 1 before
// any benchmark.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchDatabase database("store_bench", "k4200bench");
    if (!database.Ready()) return 1;
    g_db = &database;

    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [name, rate] : g_rates) std::printf("%-24s %8.0f tickets/s\n", name.c_str(), rate);
    // operator[] yields 0 for a missing entry, so without an interleaved run no ratio is printed.
    if (g_rates["interleaved bare"] > 0) {
        std::printf("ratio StoreTicket / bare client loop (interleaved): %.3f\n",
                    g_rates["interleaved StoreTicket"] / g_rates["interleaved bare"]);
    }
    // Runs after the benchmarks so that tbl_ticket already holds the tickets they stored.
    PrintPlans();

    benchmark::Shutdown();
    return 0;
}
