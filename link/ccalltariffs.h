#pragma once

#include "tariff/crate.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

// Which tariff tables each call in progress is rated by. A call keeps the set it was first rated
// with, so a tariff switch changes no call that had begun; a call seen for the first time takes
// the set in use. Calls are told apart by box, port and the box's serial of the call (the same in
// every bill of one call).
//
// Threads: the listener thread (bills) and the GUI thread (running fees, calls the program ends
// itself) both come here; the map has its own lock. A set dropped here is never the last hold on
// it (the engine keeps replaced sets until CollectRetired), so no thread that rates frees one.
class CCallTariffs {
public:
    using Clock = std::chrono::steady_clock;
    // A call whose port has since begun a newer call, and that nothing asked for this long, is
    // forgotten; the program ends such a call within moments of the newer one's start.
    static constexpr std::chrono::minutes kSupersededHold{10};
    // A call nothing asked for this long has lost its end bill for good.
    static constexpr std::chrono::hours kIdleHold{12};

    // The set the call is rated by; firstRating (when given) tells whether this is the call's
    // first rating since it was held.
    CRate::Tables Hold(const std::string& box, int port, std::uint32_t csn, const CRate& rate,
                       Clock::time_point now = Clock::now(), bool* firstRating = nullptr);
    // The call has ended and is stored: it needs its set no longer.
    void Release(const std::string& box, int port, std::uint32_t csn);
    std::size_t Count() const;

private:
    using Key = std::tuple<std::string, int, std::uint32_t>;
    struct Pin {
        CRate::Tables tables;
        Clock::time_point used;
    };
    void Prune(const Key& added, Clock::time_point now);

    mutable std::mutex lock_;
    std::map<Key, Pin> pins_;  // guarded by lock_
};
