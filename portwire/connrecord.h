#pragma once

#include "portwire/streambuffer.h"

#include <cstdint>

// Where a box stands with the link.
enum ConnState : std::uint8_t {
    CONN_FOUND = 0,    // the box announced itself; the host has not invited it yet
    CONN_LOOKFOR = 1,  // the link was reset; a find for the name goes out every tick
    CONN_INVITE = 2,   // invited; the invite is repeated until the box connects
    CONN_LINKED = 4,   // the box's TCP link is up
};

inline constexpr int kConnRecordCount = 64;
inline constexpr int kBoxNameSize = 20;
// Names are the same box when they agree over this many characters.
inline constexpr int kBoxNameCompare = 17;

// One box's connection; the connection number is the record's index.
struct ConnRecord {
    std::uint8_t inUse = 0;            // 0 free, 1 taken
    std::uint8_t state = CONN_FOUND;   // ConnState
    std::uint8_t middleFrame = 0;      // 1 when the box announced a version above 19
    int socket = -1;                   // the TCP link, or -1
    std::uint32_t boxIp = 0;           // network order; 0 = none yet
    std::uint16_t peerPort = 0;        // TCP port of the box's side
    char name[kBoxNameSize] = {};      // the box's name (its hardware address text)
    std::uint16_t tick = 0;            // ticks since the last timed action
    std::uint16_t keepAliveCount = 0;  // keep-alives sent with nothing received since
    StreamBuffer stream;               // what arrived of the box's packets
};
