/*
 * Records each callback from the link as a HostEvent, in a list guarded by one mutex, and wakes
 * waiting test threads through a condition variable. The wait functions recheck the whole list on
 * each wake-up, so an event added before a wait began still counts. A Find can make the host
 * invite the box at once, and a received frame can be echoed back; both happen only while a link
 * is attached and only when that behaviour is switched on. A from index lets tests ignore events
 * recorded before a given point, such as those from linking a box.
 */
#include "portwire/tests/support/recordinghost.h"

void RecordingHost::OnFind(const char* name, std::uint16_t connNo, std::uint8_t middleFrame) {
    Add({HostEvent::Kind::Find, name, connNo, middleFrame, 0, {}});
    LinkModule* link = link_.load();
    // With no link attached, the find is only recorded.
    if (autoInvite_ && link != nullptr) link->InviteConnect(connNo);
}

void RecordingHost::OnConnect(std::uint16_t connNo) {
    Add({HostEvent::Kind::Connect, {}, connNo, 0, 0, {}});
}

void RecordingHost::OnBreak(const char* name) {
    Add({HostEvent::Kind::Break, name, 0, 0, 0, {}});
}

void RecordingHost::OnReset(const char* name, int code) {
    Add({HostEvent::Kind::Reset, name, 0, 0, code, {}});
}

void RecordingHost::OnRecvFrame(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) {
    // The frame's bytes are copied into the event's own vector.
    Add({HostEvent::Kind::Frame, {}, connNo, 0, 0, {frame, frame + length}});
    LinkModule* link = link_.load();
    if (echoFrames_ && link != nullptr) link->FrameSend(connNo, frame, length);
}

void RecordingHost::Add(HostEvent event) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(std::move(event));
    }
    // Waiters are notified after the lock is released, so a woken thread can take it at once.
    added_.notify_all();
}

bool RecordingHost::Matches(const HostEvent& event, HostEvent::Kind kind, const std::string& name) {
    // An empty name matches events of any name.
    return event.kind == kind && (name.empty() || event.name == name);
}

std::vector<HostEvent> RecordingHost::Events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::size_t RecordingHost::Count(HostEvent::Kind kind, const std::string& name, std::size_t from) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t count = 0;
    for (std::size_t i = from; i < events_.size(); ++i) count += Matches(events_[i], kind, name) ? 1 : 0;
    return count;
}

std::size_t RecordingHost::Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_.size();
}

// Counts matches over the whole list, since this wait has no from index.
bool RecordingHost::WaitCount(HostEvent::Kind kind, std::size_t count, Ms timeout,
                              const std::string& name) const {
    std::unique_lock<std::mutex> guard(lock_);
    return added_.wait_for(guard, timeout, [&] {
        std::size_t seen = 0;
        for (const HostEvent& event : events_) seen += Matches(event, kind, name) ? 1 : 0;
        return seen >= count;
    });
}

std::optional<HostEvent> RecordingHost::WaitEvent(HostEvent::Kind kind, Ms timeout, const std::string& name,
                                                  std::size_t from) const {
    std::unique_lock<std::mutex> guard(lock_);
    std::optional<HostEvent> found;
    // Keeps the earliest match at or after from. On a timeout, found stays empty.
    added_.wait_for(guard, timeout, [&] {
        for (std::size_t i = from; i < events_.size(); ++i) {
            if (Matches(events_[i], kind, name)) {
                found = events_[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<std::uint16_t> RecordingHost::ConnOf(const std::string& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Searches from the newest event, so a box that was found again gives its latest record
    // number.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        if (Matches(*it, HostEvent::Kind::Find, name)) return it->connNo;
    }
    return std::nullopt;
}
