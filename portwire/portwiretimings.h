#pragma once

#include <chrono>
#include <cstdint>

// The link's timing. The defaults are the values the boxes are built for; tests shorten them.
// Every state's timing counts ticks of the loop's timer.
struct PortwireTimings {
    std::chrono::milliseconds timerPeriod{1000};     // one tick
    std::uint16_t foundTimeoutTicks = 15;            // a found box not invited by then is freed
    std::uint16_t inviteRepeatTicks = 2;             // an unanswered invite is sent again
    std::uint16_t keepAliveTicks = 3;                // a linked box gets a keep-alive this often
    std::uint16_t keepAliveLossCount = 5;            // unanswered keep-alives that drop a middle-frame box
    std::chrono::milliseconds cutPause{15};          // an invite after a cut waits this long
    std::chrono::milliseconds sendStallLimit{1000};  // queued bytes unmoved this long reset the link
};
