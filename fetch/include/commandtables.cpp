/*
 * Maps a received frame's command to a module message type and a receiving module by fixed tables.
 * Contiguous command runs map by offset and the rest by explicit cases or lists. Anything unlisted
 * gets type 151 or kNoReceiver.
 */
#include "fetch/include/commandtables.h"

#include <algorithm>
#include <initializer_list>

namespace commandtables {

namespace {
// A linear search over a short fixed list.
bool In(std::uint16_t command, std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), command) != list.end();
}
}  // namespace

std::int32_t MessageTypeOf(std::uint16_t c) {
    if (c == 0) return 3;
    // Each run maps by offset from its first command: 203 gives 100 + 3 = 103, and 233 gives 134 +
    // 2 = 136.
    if (c >= 50 && c <= 53) return 36 + (c - 50);
    if (c >= 200 && c <= 215) return 100 + (c - 200);
    if (c >= 218 && c <= 225) return 118 + (c - 218);
    if (c >= 231 && c <= 236) return 134 + (c - 231);
    if (c >= 247 && c <= 250) return 146 + (c - 247);
    switch (c) {
        case 54:
            return 18;
        case 57:
            return 31;
        case 58:
            return 140;
        case 59:
            return 132;
        case 60:
            return 133;
        case 61:
            return 32;
        case 62:
            return 33;
        case 67:
            return 34;
        case 68:
            return 35;
        case 216:
            return 126;
        case 217:
            return 127;
        case 226:
            return 130;
        case 227:
            return 131;
        case 229:
            return 128;
        case 230:
            return 129;
        case 252:
            return 144;
        case 253:
            return 145;
        // This also catches gaps between runs, such as 228 and 237 to 246.
        default:
            return 151;
    }
}

std::int32_t ReceiverOf(std::uint16_t c) {
    // Having a message type does not imply a receiver: 205 maps to type 105 but is in no list
    // here, so it returns kNoReceiver.
    if (In(c, {0, 201, 204, 206, 207, 208, 209, 211, 213, 215, 219, 221, 223, 225})) return 20;
    if (In(c, {67, 68})) return 26;
    // Command 69 has a receiver but no case in MessageTypeOf, so its type is 151.
    if (c == 69) return 19;
    if (In(c, {200, 202, 203, 210, 212, 214, 216, 220, 222, 224, 229, 231, 235, 247})) return 21;
    if (In(c, {218, 226, 233, 252})) return 22;
    if (c == 249) return 32;
    if (c == 250) return 33;
    return kNoReceiver;
}

}  // namespace commandtables
