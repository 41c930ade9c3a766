#pragma once

#include <cstdint>

// What the host implements to hear from the link. The link calls these from inside MainProcRun on
// the host's listener thread, never while it holds a lock of its own, so a callback may call back
// into the link (FindReq, InviteConnect, FrameSend).
//
// The virtual table is shared across the library boundary and the two sides are built separately:
// the slot order below is fixed. The link never deletes the host's object, hence the protected,
// non-virtual destructor (a host class adds its own virtual destructor after these slots).
class CPortwireCallBack {
public:
    // Slot 0: a box announced itself. middleFrame is 1 when it sends interim bills, else 0.
    virtual void OnFind(const char* name, std::uint16_t connNo, std::uint8_t middleFrame) = 0;
    // Slot 1: the invited box opened its TCP link.
    virtual void OnConnect(std::uint16_t connNo) = 0;
    // Slot 2: a link that was up (OnConnect came for it) went down, whatever the cause: the box
    // closed it, a receive or send failed, the stream broke, keep-alives went unanswered, the box
    // asked for a reset, the host's FindReq, InviteConnect or DelReq cut it, the box connected
    // again (before that link's OnConnect), or the link object is deleted. Once per link; never
    // for a box that was only found, invited or looked for. Per box, OnConnect and OnBreak
    // alternate, OnConnect first.
    virtual void OnBreak(const char* name) = 0;
    // Slot 3: the box reported that it reset itself; code is always -1.
    virtual void OnReset(const char* name, int code) = 0;
    // Slot 4: one frame arrived. The bytes belong to the link and are valid during the call only;
    // length is what the link delivered, so a size field inside the frame can be checked against it.
    virtual void OnRecvFrame(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) = 0;

protected:
    ~CPortwireCallBack() = default;
};
