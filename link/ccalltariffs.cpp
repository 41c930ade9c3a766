/*
 * Keeps, for each call keyed by box, port and serial, the tariff tables it was first rated with.
 * Hold returns the held set or pins the current one, Release drops it, and each new pin prunes
 * stale pins, all under one lock.
 */
#include "link/ccalltariffs.h"

CRate::Tables CCallTariffs::Hold(const std::string& box, int port, std::uint32_t csn, const CRate& rate,
                                 Clock::time_point now, bool* firstRating) {
    Key key{box, port, csn};
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = pins_.find(key);
    // This is true exactly when this Hold creates the pin; repeat calls for the same key report
    // false.
    if (firstRating != nullptr) *firstRating = found == pins_.end();
    if (found != pins_.end()) {
        found->second.used = now;
        return found->second.tables;
    }
    CRate::Tables tables = rate.CurrentTables();
    pins_.emplace(key, Pin{tables, now});
    // Pruning runs only when a pin is added. The new pin has idle zero and is excluded from the
    // superseded test, so this prune never drops it.
    Prune(key, now);
    return tables;
}

void CCallTariffs::Release(const std::string& box, int port, std::uint32_t csn) {
    std::lock_guard<std::mutex> guard(lock_);
    pins_.erase(Key{box, port, csn});
}

std::size_t CCallTariffs::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pins_.size();
}

void CCallTariffs::Prune(const Key& added, Clock::time_point now) {
    // A few calls per port at most: the whole map is small, and a new call is rare next to its bills.
    for (auto it = pins_.begin(); it != pins_.end();) {
        const bool samePort =
            std::get<0>(it->first) == std::get<0>(added) && std::get<1>(it->first) == std::get<1>(added);
        const auto idle = now - it->second.used;
        // For example, port 3 begins call 8 while call 7 was last asked for 11 minutes ago, so 7
        // is dropped. At 9 minutes it stays until a later prune or 12 idle hours.
        const bool superseded = samePort && it->first != added && idle > kSupersededHold;
        if (superseded || idle > kIdleHold) {
            it = pins_.erase(it);
        } else {
            ++it;
        }
    }
}
