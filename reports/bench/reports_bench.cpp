// The ticket history with 1,000,000 paid tickets of 64 booths over 100 days (about 156 tickets a
// booth a day): the query of one booth's day through CHisTicketQuery, the query of a period of
// about 65,000 tickets, and the export of the largest grid a workbook takes (65,534 tickets and
// the header) to a workbook and to text.
//
//   reports_bench [benchmark options]
// K4200_BENCH_DB_SOCKET names a running server (the current user must be able to create
// databases on it); without it a server of its own is started on a temporary data folder. The
// exports are written to $TMPDIR (default /tmp).
#include "reports/chisticketquery.h"
#include "reports/coutputrule.h"
#include "reports/ctextexporter.h"
#include "reports/cxlsxexporter.h"
#include "store/bench/benchdatabase.h"
#include "store/cdboper.h"
#include "store/database_param.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

BenchDatabase* g_db = nullptr;
constexpr int kTickets = 1'000'000;

std::unique_ptr<CDBOper> Connect() {
    auto db = std::make_unique<CDBOper>(SocketDbParam(g_db->Socket(), "", g_db->Name()),
                                        [](std::string*) { return 0; });
    return db->Connected() ? std::move(db) : nullptr;
}

// Ticket n: booth n % 64 (box B<booth / 4>, port booth % 4), started n * 8.64 s after the first
// of January 2024, so 100 days hold them all.
void Fill() {
    MYSQL* handle = g_db->Open(CLIENT_MULTI_STATEMENTS);
    std::string phones = "insert into tbl_phone (phone_id,eia_name,port_no) values ";
    for (int booth = 0; booth < 64; ++booth) {
        phones += (booth ? ",(" : "(") + std::to_string(booth + 1) + ",'B" + std::to_string(booth / 4) +
                  "'," + std::to_string(booth % 4) + ")";
    }
    g_db->Exec(handle, phones);
    g_db->Exec(
        handle,
        "insert into tbl_ticket_hist (eia_name,port_no,csn,called,valid_flag,start_time,end_time,time_span,"
        "stime_span,counter,total_fee,pay_flag,user_csn,call_type,rate) "
        "select concat('B',(seq % 64) div 4),seq % 4,seq div 64,concat('0',13800000000 + seq),1,"
        "date_format('2024-01-01' + interval (seq * 864 div 100) second,'%Y-%m-%d %H:%i:%s'),"
        "date_format('2024-01-01' + interval (seq * 864 div 100 + 65) second,'%Y-%m-%d %H:%i:%s'),"
        "65,'00:01:05',2,60,'1',concat('op',seq div 10),'TH002',30 from seq_0_to_" +
            std::to_string(kTickets - 1));
    g_db->Exec(handle, "analyze table tbl_ticket_hist");
    // The plan of a booth's day, to tell an index that is not used from a slow disk.
    if (mysql_query(
            handle,
            "explain select csn from tbl_ticket_hist where pay_flag='1' and start_time>='2024-02-01 "
            "00:00:00' "
            "and end_time<='2024-02-02 00:00:00' and start_time<='2024-02-02 00:00:00' and eia_name='B0' and "
            "port_no='1' order by start_time") == 0) {
        if (MYSQL_RES* plan = mysql_store_result(handle)) {
            while (MYSQL_ROW row = mysql_fetch_row(plan)) {
                std::printf("plan: table %s type %s key %s rows %s extra %s\n", row[2] ? row[2] : "",
                            row[3] ? row[3] : "", row[5] ? row[5] : "", row[8] ? row[8] : "",
                            row[9] ? row[9] : "");
            }
            mysql_free_result(plan);
        }
    }
    mysql_close(handle);
}

void BM_QueryDayByPhone(benchmark::State& state) {
    auto db = Connect();
    if (!db) {
        state.SkipWithError("cannot connect");
        return;
    }
    CHisTicketQuery query(*db);
    query.LoadCallTypes();
    std::size_t rows = 0;
    int day = 0;
    for (auto _ : state) {
        // A different day and booth each time, so no cache of the server answers the same question.
        char start[32], end[32];
        std::snprintf(start, sizeof start, "2024-02-%02d 00:00:00", day % 28 + 1);
        std::snprintf(end, sizeof end, "2024-02-%02d 00:00:00", day % 28 + 2);
        CHisTicketQuery::Filter filter{start, end, false, "", true, std::to_string(day % 64 + 1)};
        ++day;
        std::vector<CHisTicketQuery::Row> found;
        CHisTicketQuery::Totals totals;
        if (query.Query(filter, found, totals) != CHisTicketQuery::Result::kDone) {
            state.SkipWithError("query failed");
            break;
        }
        rows = found.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_QueryDayByPhone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The grid of the first 65,534 tickets of a week, as the window shows it.
ExportGrid g_grid;

void BM_QueryWeek(benchmark::State& state) {
    auto db = Connect();
    if (!db) {
        state.SkipWithError("cannot connect");
        return;
    }
    CHisTicketQuery query(*db);
    std::vector<CHisTicketQuery::Row> found;
    for (auto _ : state) {
        CHisTicketQuery::Filter filter{"2024-03-01 00:00:00", "2024-03-08 00:00:00", false, "", false, ""};
        CHisTicketQuery::Totals totals;
        if (query.Query(filter, found, totals) != CHisTicketQuery::Result::kDone) {
            state.SkipWithError("query failed");
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(found.size());
    g_grid = ExportGrid{CHisTicketQuery::Headers(), {}};
    for (std::size_t r = 0; r < found.size() && r + 1 < COutputRule::kMaxWorkbookRows; ++r) {
        g_grid.rows.push_back(CHisTicketQuery::Cells(found[r]));
    }
}
BENCHMARK(BM_QueryWeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::string TempName(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

void Export(benchmark::State& state, bool workbook) {
    if (g_grid.rows.size() + 1 != COutputRule::kMaxWorkbookRows) {
        state.SkipWithError("the week did not give the grid");
        return;
    }
    const std::string file = TempName(workbook ? "k4200-reports-bench.xlsx" : "k4200-reports-bench.txt");
    for (auto _ : state) {
        const ExportResult result =
            workbook ? CXlsxExporter::Export(file, g_grid) : CTextExporter::Export(file, g_grid);
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            break;
        }
    }
    struct stat info {};
    if (stat(file.c_str(), &info) == 0) state.counters["bytes"] = static_cast<double>(info.st_size);
    std::remove(file.c_str());
}

void BM_ExportWorkbook(benchmark::State& state) {
    Export(state, true);
}
void BM_ExportText(benchmark::State& state) {
    Export(state, false);
}
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchDatabase database("reports_bench", "k4200reports");
    if (!database.Ready()) return 1;
    g_db = &database;
    Fill();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
