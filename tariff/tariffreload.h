#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The outcome of switching the tariff engine to freshly exported tables while calls go on.
struct TariffReloadResult {
    bool switched = false;     // the new tables are in use; false: the old ones still are
    std::string reason;        // why not, in the owner's words
    std::size_t prefixes = 0;  // callee prefixes of the tables in use afterwards
    std::size_t rules = 0;
    double seconds = 0.0;  // from the request to the tables in use (or to the failure)
};

// Told once the switch is done or has failed; called on the thread that did the work.
using TariffReloadDone = std::function<void(const TariffReloadResult&)>;
