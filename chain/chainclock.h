#pragma once

#include "chain/csqlsession.h"

#include <string>

// A chain shop's database writes its own clock into tbl_chain_clock every few seconds (an event of
// the database's scheduler, so it ticks whether or not the counter program runs). The row travels
// to the head office in the binary log's order like every other row: once the head office holds a
// reading, it holds every row the shop committed before it, which is what it shows as "data as
// of" while the line is down.
namespace chain {

inline constexpr int kClockSeconds = 10;

// Switches the scheduler on, makes the event in the session's schema and writes a first reading;
// kept out of the binary log but for the reading (the head office makes no events).
bool StartShopClock(CSqlSession& shop, std::string* error);

}  // namespace chain
