#pragma once

#include "portwire/cportwirecallback.h"
#include "portwire/linkmodule.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One callback as the host saw it.
struct HostEvent {
    enum class Kind { Find, Connect, Break, Reset, Frame };
    Kind kind = Kind::Find;
    std::string name;
    std::uint16_t connNo = 0;
    std::uint8_t middleFrame = 0;
    int code = 0;
    std::vector<std::uint8_t> frame;
};

// A host that records every callback. Like the real host it may invite a box from inside
// OnFind and answer a frame from inside OnRecvFrame, which proves that callbacks can call back
// into the link.
class RecordingHost : public CPortwireCallBack {
public:
    using Ms = std::chrono::milliseconds;

    virtual ~RecordingHost() = default;

    void Attach(LinkModule* link) { link_ = link; }
    LinkModule* AttachedLink() const { return link_.load(); }
    void SetAutoInvite(bool on) { autoInvite_ = on; }
    void SetEchoFrames(bool on) { echoFrames_ = on; }

    void OnFind(const char* name, std::uint16_t connNo, std::uint8_t middleFrame) override;
    void OnConnect(std::uint16_t connNo) override;
    void OnBreak(const char* name) override;
    void OnReset(const char* name, int code) override;
    void OnRecvFrame(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) override;

    std::vector<HostEvent> Events() const;
    // Events of this kind (and name) at or after index from.
    std::size_t Count(HostEvent::Kind kind, const std::string& name = {}, std::size_t from = 0) const;
    std::size_t Size() const;
    // Waits until the count of such events reaches at least count.
    bool WaitCount(HostEvent::Kind kind, std::size_t count, Ms timeout, const std::string& name = {}) const;
    // The first event of this kind (and name) at or after index from, waiting for it.
    std::optional<HostEvent> WaitEvent(HostEvent::Kind kind, Ms timeout, const std::string& name = {},
                                       std::size_t from = 0) const;
    // The connection number given to a box in its last OnFind.
    std::optional<std::uint16_t> ConnOf(const std::string& name) const;

private:
    void Add(HostEvent event);
    static bool Matches(const HostEvent& event, HostEvent::Kind kind, const std::string& name);

    std::atomic<LinkModule*> link_{nullptr};
    std::atomic<bool> autoInvite_{true};
    std::atomic<bool> echoFrames_{false};
    mutable std::mutex lock_;
    mutable std::condition_variable added_;
    std::vector<HostEvent> events_;  // guarded by lock_
};
