#pragma once

#include <cstdint>

// Module ids and their names.
namespace moduleids {

inline constexpr std::uint32_t kManager = 1;
inline constexpr std::uint32_t kAlarm = 3;
inline constexpr std::uint32_t kLog = 4;
inline constexpr std::uint32_t kClient = 20;
inline constexpr std::uint32_t kTrace = 35;
inline constexpr std::uint32_t kSelf = 100000;

// The name a module reports for itself ("[MODULE_CLIENT]"); "[UNKNOWN MODULE]" without one.
const char* OwnName(std::uint32_t id);
// The name message tracing uses ("[MODULE LOG]"); "[UNKNOWN MODULE]" without one.
const char* TracingName(std::uint32_t id);

}  // namespace moduleids
