/*
 * Runs a PortwireLink's loop on its own thread. The link is configured and attached to the host
 * before the loop starts, and is torn down in the reverse order.
 */
#include "portwire/tests/support/linkrunner.h"

LinkRunner::LinkRunner(RecordingHost& host, const PortwireTimings& timings, const char* localIp,
                       const char* broadcastIp)
    : host_(host), link_(std::make_unique<PortwireLink>(&host, localIp, timings)) {
    link_->SetBroadcast(broadcastIp);
    host.Attach(link_.get());
    loop_ = std::thread([link = link_.get()] { link->MainProcRun(); });
}

LinkRunner::~LinkRunner() {
    // The host is detached first, so late callbacks no longer call into the link.
    host_.Attach(nullptr);
    // The link's destructor waits for the loop to return before it closes anything.
    link_.reset();
    loop_.join();
}

PortwireTimings FastTimings() {
    PortwireTimings timings;
    timings.timerPeriod = std::chrono::milliseconds(100);
    timings.cutPause = std::chrono::milliseconds(1);
    return timings;
}
