#pragma once

#include <cstdint>

// Which module message a frame received on a link becomes.
namespace commandtables {

// The message type for a command (151 for a command not in the table).
std::int32_t MessageTypeOf(std::uint16_t command);
// The receiving module for a command, or kNoReceiver for a command not in the table.
inline constexpr std::int32_t kNoReceiver = 100000;
std::int32_t ReceiverOf(std::uint16_t command);

}  // namespace commandtables
