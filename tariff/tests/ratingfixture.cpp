/*
 * Gives the tariff tests an engine built over data files in a temporary folder, and a fixed call
 * ticket to rate. EngineOverFiles keeps the folder, its data subfolder and the current CRate. Load
 * writes the three files and then calls Build. Build replaces the engine, so a CRate reference
 * taken before a later Load or Build no longer refers to a live engine.
 */
#include "tariff/tests/ratingfixture.h"

#include "store/database_param.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace tarifftest {

EngineOverFiles::EngineOverFiles() : data_(dir_ / "data/") {
    mkdir(data_.c_str(), 0755);
}

CRate& EngineOverFiles::Load(const std::vector<_TARIFF_DATA>& prefixes,
                             const std::vector<_FORMULA_DATA>& formulas, const std::vector<_RULE_DATA>& rules,
                             std::uint32_t baseFee) {
    WriteDataFiles(data_, prefixes, formulas, rules);
    return Build(baseFee);
}

CRate& EngineOverFiles::Build(std::uint32_t baseFee) {
    // The old engine is destroyed before the new one is built, so two engines never exist at once
    // over the same folder.
    rate_.reset();
    const database_param nowhere = SocketDbParam(dir_ / "no-server.sock", "nobody", "ipdb");
    rate_.reset(new CRate(data_, nowhere, baseFee));
    return *rate_;
}

// Every field except called, time_span and valid_flag is fixed, so two tickets differ only in
// number, duration and flag; counter and total_fee start non-zero.
CallTicket Bill(const char* called, std::uint32_t timeSpan, std::uint8_t validFlag) {
    CallTicket t;
    std::snprintf(t.eia_name, sizeof(t.eia_name), "%s", "00-1A-2B-3C-4D-5E");
    t.csn = 4711;
    t.eia_no = 3;
    t.port_no = 7;
    t.valid_flag = validFlag;
    std::snprintf(t.caller, sizeof(t.caller), "%s", "801");
    std::snprintf(t.called, sizeof(t.called), "%s", called);
    std::snprintf(t.start_time, sizeof(t.start_time), "%s", "2024-05-06 10:00:00");
    std::snprintf(t.end_time, sizeof(t.end_time), "%s", "2024-05-06 10:04:10");
    t.time_span = timeSpan;
    std::snprintf(t.stime_span, sizeof(t.stime_span), "%s", "00:04:10");
    std::snprintf(t.address, sizeof(t.address), "%s", "from the bill");
    t.counter = 9;
    t.total_fee = 99;
    t.frame_kind = EIA_BILL_ACCOUNT_OFF;
    return t;
}

}  // namespace tarifftest
