/*
 * Makes the database keep row 1 of tbl_chain_clock at its own time, rewritten every kClockSeconds,
 * with a first reading written at once.
 */
#include "chain/chainclock.h"

namespace chain {

namespace {

const char* const kReading =
    "REPLACE INTO tbl_chain_clock (id, shop_time) "
    "VALUES (1, DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s'))";

}  // namespace

bool StartShopClock(CSqlSession& shop, std::string* error) {
    bool ok = shop.Exec("SET SESSION sql_log_bin = 0") && shop.Exec("SET GLOBAL event_scheduler = ON") &&
              shop.Exec("CREATE OR REPLACE EVENT k4200_chain_clock ON SCHEDULE EVERY " +
                        std::to_string(kClockSeconds) + " SECOND DO " + kReading);
    // Runs even after a failure above, so the session logs its writes again.
    shop.Exec("SET SESSION sql_log_bin = 1");
    ok = ok && shop.Exec(kReading);
    if (!ok) *error = shop.Error();
    return ok;
}

}  // namespace chain
