// k4200-rate CALLED SECONDS: what the counter would charge for a call, before anybody dials.
// The tariff engine is built from the instance's database exactly as the counter program builds
// it at start (the data files in the program folder's "data/" are exported anew).
#include "common/programpath.h"
#include "common/settings.h"
#include "common/trace.h"
#include "store/cdatabase.h"
#include "store/readdbconfig.h"
#include "store/sqltext.h"
#include "tariff/crate.h"
#include "tariff/ratequery.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

AppTraceAndLog g_traceAndLog;

constexpr int kExitUsage = 2;

void Usage() {
    std::fprintf(stderr,
                 "用法: k4200-rate 被叫号码 通话秒数\n"
                 "usage: k4200-rate CALLED SECONDS\n"
                 "  prints what the counter charges for an ended call to CALLED lasting SECONDS:\n"
                 "  a readable line, then call_type=… valid_flag=… rate=… counter=… total_fee=… address=…\n"
                 "  (rate and fee in fen)\n");
}

// The display name of a call type from the parameter codes, or empty.
std::string CallTypeName(const char* callType) {
    database_param param;
    if (ReadDbConfig(&param) == 0) return {};
    CDatabase db;
    if (!db.Connect(param)) return {};
    std::string name;
    if (db.Query("select param_name from tbl_param_code where param_code = " + SqlQuoted(callType))) {
        if (MYSQL_ROW row = db.FetchRow(); row != nullptr && row[0] != nullptr) name = row[0];
        db.FreeResult();
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    SetTraceEnabled(1);
    SetTraceLevel(1);
    if (argc != 3) {
        Usage();
        return kExitUsage;
    }
    const std::optional<std::uint32_t> seconds = ratequery::ParseSeconds(argv[2]);
    if (!seconds) {
        std::fprintf(stderr, "k4200-rate: 通话秒数必须是非负整数: %s\n", argv[2]);
        Usage();
        return kExitUsage;
    }

    // The engine as the counter's agent builds it: the shop's database and base fee from the
    // settings store, the files it exports in the program folder's data/. Without the database
    // key it names no database and rates by the files of the last export.
    database_param db;
    if (ReadDbConfig(&db) == 0) {
        db = database_param{};
        db.port = 0;
    }
    CRate rate(ProgramFolder() + "/data/", db,
               static_cast<std::uint32_t>(std::atoi(settings::Base_Fee().c_str())));
    if (!rate.Connected()) {
        std::fprintf(stderr, "k4200-rate: 连接数据库失败, 按上次导出的费率文件 %s 计费\n",
                     rate.DataFolder().c_str());
    }
    const CallTicket call = ratequery::EndedCall(argv[1], *seconds);
    CallTicket rated;
    CRate::RatingDetail detail;
    rate.SortingBDR(call, rated, &detail);

    const std::string typeName = rate.Connected() ? CallTypeName(rated.call_type) : std::string();
    std::printf("%s\n%s\n", ratequery::ReadableLine(rated, typeName, detail).c_str(),
                ratequery::FieldLine(rated).c_str());
    return 0;
}
