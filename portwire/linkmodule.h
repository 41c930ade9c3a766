#pragma once

#include <cstdint>

// The link object that PortwireNew returns. The host sees only these slots, in this order; the
// virtual table is shared across the library boundary.
class LinkModule {
public:
    // Slot 0: runs the socket loop on the calling thread until the module is told to quit
    // (PortwireDel does). Every callback is made from inside this call. Returns the quit flag.
    virtual int MainProcRun() = 0;
    // Slot 1: looks for all boxes (name null or empty) or asks again for one known box.
    virtual void FindReq(const char* name) = 0;
    // Slot 2: forgets a box: its link is cut and its connection number freed.
    virtual void DelReq(const char* name) = 0;
    // Slot 3: asks a found box to open its TCP link.
    virtual void InviteConnect(std::uint16_t connNo) = 0;
    // Slot 4: sends one frame (at most 2042 bytes) on a box's link. Never waits for the box: what
    // the socket does not take at once waits in the link, in order, for the loop to send. A link
    // whose waiting bytes pass 256 KiB or do not move for a second is reset (OnBreak).
    virtual void FrameSend(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) = 0;
    // Slot 5.
    virtual ~LinkModule() = default;
};
