#pragma once

#include "frames/callticket.h"
#include "tariff/crate.h"

#include <cstdint>
#include <optional>
#include <string>

// The answer of k4200-rate: what the counter charges for one call, as a line for people and a
// line of fields for scripts.
namespace ratequery {

// Whole seconds as given on the command line (digits only, at most 4294967295).
std::optional<std::uint32_t> ParseSeconds(const char* text);

// The ticket the agent would build for an ended call to called lasting seconds.
CallTicket EndedCall(const std::string& called, std::uint32_t seconds);

// "call_type=TH003 valid_flag=1 rate=20 counter=3 total_fee=90 address=北京": rate and fee in
// fen as the ticket holds them, the address last because it may hold blanks.
std::string FieldLine(const CallTicket& rated);

// The readable line: call type with its name (empty when unknown), place, rate and fee in yuan,
// units, and how the price was found or why the default rate applied.
std::string ReadableLine(const CallTicket& rated, const std::string& typeName,
                         const CRate::RatingDetail& detail);

}  // namespace ratequery
