#pragma once

#include "portwire/portwirelink.h"
#include "portwire/tests/support/recordinghost.h"

#include <memory>
#include <thread>

// A link object whose loop runs on a thread of its own, as on the host's listener thread.
// Destruction stops the loop the way PortwireDel does.
class LinkRunner {
public:
    LinkRunner(RecordingHost& host, const PortwireTimings& timings, const char* localIp = "127.0.0.1",
               const char* broadcastIp = "127.255.255.255");
    ~LinkRunner();
    LinkRunner(const LinkRunner&) = delete;
    LinkRunner& operator=(const LinkRunner&) = delete;

    PortwireLink& Link() { return *link_; }

private:
    RecordingHost& host_;
    std::unique_ptr<PortwireLink> link_;
    std::thread loop_;
};

// The designed timings with a tick of 100 ms instead of a second, for tests.
PortwireTimings FastTimings();
