// Settles one booth with 10, 100 and 1000 unpaid tickets through CSettlement::Complete and, on the
// same server and data, through the bare statements a settlement needs (the balance and open row
// read under lock, the pay record updated, each ticket marked, copied and deleted by its key, one
// commit); prints both times and their ratio per ticket count.
//
//   settle_bench [benchmark options]
// K4200_BENCH_DB_SOCKET names a running server (the current user must be able to create
// databases on it); without it a server of its own is started on a temporary data folder.
#include "cashier/csettlement.h"
#include "store/bench/benchdatabase.h"
#include "store/cdboper.h"
#include "store/database_param.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>


namespace {

BenchDatabase* g_db = nullptr;
std::map<int, std::pair<double, double>> g_times;  // tickets → (settlement, bare) seconds per run




// Booth 7 (box B1, port 2) with n unpaid tickets and an open pay record of 100 yuan; other
// booths hold as many tickets again, so the statements find theirs among others.
void Prepare(MYSQL* handle, int n) {
    g_db->Exec(handle,
         "delete from tbl_ticket; delete from tbl_ticket_hist; delete from tbl_pay_record; "
         "delete from tbl_sys_log;"
         "insert into tbl_pay_record (user_csn,user_id,phone_id,imprest_fee,oper_date,oper_mode) "
         "values ('op2024010100001','op',7,10000,'2024-01-01 08:00:00','CZ002');"
         "insert into tbl_ticket (eia_name,port_no,csn,called,start_time,stime_span,total_fee,valid_flag) "
         "select if(seq % 2 = 0,'B1','B2'),2,seq div 2,concat('0',seq),"
         "date_format('2024-01-01' + interval seq minute,'%Y-%m-%d %H:%i:%s'),'0:01:05',37,1 "
         "from seq_0_to_" +
             std::to_string(2 * n - 1));
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_Settle(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    MYSQL* admin = g_db->Open(CLIENT_MULTI_STATEMENTS);
    CDBOper db(SocketDbParam(g_db->Socket(), "", g_db->Name()), [](std::string*) { return 0; });
    if (!db.Connected()) {
        state.SkipWithError(("cannot connect: " + db.ErrorText()).c_str());
        return;
    }
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(admin, n);
        CSettlement settlement(db, nullptr);
        settlement.SetPhone(7);
        if (!settlement.LoadAll() || static_cast<int>(settlement.Tickets().size()) != n) {
            state.SkipWithError(("load failed: " + db.ErrorText()).c_str());
            break;
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (settlement.Complete("op") != CSettlement::Outcome::kDone) {
            state.SkipWithError("settlement failed");
            break;
        }
        total += std::chrono::steady_clock::now() - t0;
    }
    g_times[n].first = Seconds(total) / static_cast<double>(state.iterations());
    mysql_close(admin);
}

bool Query(MYSQL* handle, const std::string& sql, bool oneRow = false) {
    if (mysql_real_query(handle, sql.data(), sql.size()) != 0) return false;
    if (MYSQL_RES* r = mysql_store_result(handle)) {
        mysql_free_result(r);
        return true;
    }
    return !oneRow || mysql_affected_rows(handle) == 1;
}

void BM_Bare(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    MYSQL* admin = g_db->Open(CLIENT_MULTI_STATEMENTS);
    MYSQL* handle = g_db->Open();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(admin, n);
        std::vector<std::pair<std::string, std::string>> keys;  // the key conditions of each ticket
        mysql_query(handle,
                    "select csn,start_time,called from tbl_ticket where eia_name='B1' and port_no=2 "
                    "and pay_flag='0'");
        MYSQL_RES* result = mysql_store_result(handle);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            keys.emplace_back(std::string(" and csn='") + row[0] + "' and start_time='" + row[1] + "'",
                              std::string(" and called='") + row[2] + "'");
        }
        mysql_free_result(result);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = Query(handle, "start transaction") &&
                  Query(handle,
                        "select imprest_fee from tbl_pay_record where phone_id=7 and oper_mode not in "
                        "('CZ004','CZ006') for update") &&
                  Query(handle,
                        "update tbl_pay_record set total_fee=0,oper_mode='CZ006' where "
                        "user_csn='op2024010100001'",
                        true);
        for (const auto& [first, second] : keys) {
            const std::string key = " where eia_name='B1' and port_no=2" + first + second;
            ok = ok &&
                 Query(handle,
                       "update tbl_ticket set pay_flag='1',user_csn='op2024010100001'" + key +
                           " and pay_flag='0'",
                       true) &&
                 Query(handle,
                       "insert into tbl_ticket_hist select * from tbl_ticket" + key + " and pay_flag='1'",
                       true) &&
                 Query(handle, "delete from tbl_ticket" + key + " and pay_flag='1'", true);
        }
        ok = ok && Query(handle, "commit");
        total += std::chrono::steady_clock::now() - t0;
        if (!ok) {
            state.SkipWithError(mysql_error(handle));
            break;
        }
    }
    g_times[n].second = Seconds(total) / static_cast<double>(state.iterations());
    mysql_close(handle);
    mysql_close(admin);
}

BENCHMARK(BM_Settle)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Bare)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->Iterations(5);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchDatabase database("settle_bench", "k4200settle");
    if (!database.Ready()) return 1;
    g_db = &database;
    MYSQL* data = g_db->Open();
    g_db->Exec(data, "insert into tbl_phone (phone_id,eia_name,port_no) values (7,'B1',2),(8,'B2',2)");
    mysql_close(data);

    benchmark::RunSpecifiedBenchmarks();
    std::printf("%8s %14s %14s %8s %16s\n", "tickets", "settlement ms", "bare ms", "ratio",
                "settlement us/t");
    for (const auto& [n, times] : g_times) {
        std::printf("%8d %14.2f %14.2f %8.2f %16.1f\n", n, times.first * 1e3, times.second * 1e3,
                    times.second > 0 ? times.first / times.second : 0.0, times.first * 1e6 / n);
    }

    benchmark::Shutdown();
    return 0;
}
