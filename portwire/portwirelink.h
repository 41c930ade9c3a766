#pragma once

#include "portwire/connrecord.h"
#include "portwire/cportwirecallback.h"
#include "portwire/linkmodule.h"
#include "portwire/linktrace.h"
#include "portwire/msgwindow.h"
#include "portwire/portwiretimings.h"
#include "portwire/sendqueue.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The link object behind PortwireNew: finds boxes by UDP, invites them to open a TCP link to the
// program, keeps the links alive, cuts the streams into frames for the host and sends the host's
// frames.
//
// Threads: MainProcRun owns the loop. FindReq, DelReq, InviteConnect and FrameSend may come from
// any thread. mutex_ guards the records, the sockets and the queue of callbacks; callbacks are
// queued while it is held and made by the loop thread after it is released, so a callback can call
// straight back into the link. Nothing waits while mutex_ is held: a frame the socket does not
// take at once waits in the link's send queue for the loop, and the pause after a cut delays the
// invite that follows instead of sleeping.
//
// Breaks: OnBreak comes once for every link that was up (the host heard OnConnect for it), when
// that link goes down for whatever reason, and never for a box that only was found, invited or
// looked for. For one box OnConnect and OnBreak therefore alternate, OnConnect first.
class PortwireLink final : public LinkModule {
public:
    PortwireLink(CPortwireCallBack* callback, const char* localIp, const PortwireTimings& timings = {});
    ~PortwireLink() override;

    int MainProcRun() override;
    void FindReq(const char* name) override;
    void DelReq(const char* name) override;
    void InviteConnect(std::uint16_t connNo) override;
    void FrameSend(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) override;

    // Where find packets go; false (keeping the old address) when the text is not a dotted address.
    // Null or empty restores 255.255.255.255.
    bool SetBroadcast(const char* ip);
    // Makes MainProcRun return soon; any thread.
    void Quit();

    // A copy of one record, for diagnostics and tests.
    struct RecordView {
        bool inUse = false;
        std::uint8_t state = CONN_FOUND;
        std::uint8_t middleFrame = 0;
        bool hasSocket = false;
        std::uint32_t boxIp = 0;
        std::uint16_t keepAliveCount = 0;
        std::size_t queuedBytes = 0;  // bytes waiting for room on the link
        std::string name;
    };
    RecordView Record(std::uint16_t connNo) const;
    const std::string& MessageWindowName() const { return msgWindow_.Name(); }
    std::uint32_t LocalIp() const { return localIp_; }

    // How responsive the loop was: the passes made and the longest time the loop spent between
    // two of its waits for the sockets (handling input, timers and callbacks), during which no
    // box was served. Returns the figures since the last call (or the start) and starts anew.
    // Reads only atomics, so it is cheap and may be called from any thread while the loop runs.
    struct LoopStats {
        std::uint64_t passes = 0;
        std::chrono::microseconds longestBusy{0};
    };
    LoopStats TakeLoopStats() {
        return {passes_.exchange(0), std::chrono::microseconds(longestBusyUs_.exchange(0))};
    }

private:
    using Clock = std::chrono::steady_clock;

    struct PendingCall {
        enum class Kind { Find, Connect, Break, Reset, Frame } kind = Kind::Find;
        std::uint16_t connNo = 0;
        std::uint8_t middleFrame = 0;
        std::string name;
        std::vector<std::uint8_t> frame;
    };

    // The loop (portwirelink_loop.cpp).
    void Pass(Clock::time_point& nextTick);
    void NoteBusy(Clock::duration busy);
    void EnsureSocketsLocked();
    Clock::time_point DueWorkLocked(Clock::time_point now);
    void FlushLocked(int connNo, int polledFd);
    void AcceptLocked();
    void ReceiveLinkLocked(int connNo, int polledFd);
    void ParseLocked(int connNo);
    void DeliverPending();
    void Wake();
    void QueueLocked(PendingCall call);

    // UDP and the message window (portwirelink_udp.cpp).
    void ReceiveUdpLocked();
    void HandleAnnouncementLocked(std::span<const std::uint8_t> data, std::uint32_t senderIp);
    void HandleWindowMessages();
    void SendUdpLocked(std::uint32_t ip, const std::vector<std::uint8_t>& packet);
    void SendFindLocked(const char* name);
    void SendInviteLocked(int connNo);

    // Timer and record operations (portwirelink_records.cpp).
    void TimerLocked();
    void CutLocked(int connNo);
    void ResetLocked(int connNo);
    void CloseLocked(int connNo);
    int FindByNameLocked(const char* name) const;
    int SendPacketLocked(int connNo, std::span<const std::uint8_t> payload);

    const PortwireTimings timings_;
    CPortwireCallBack* const callback_;
    std::uint32_t localIp_ = 0;  // network order; 0 = all addresses
    LinkTrace trace_;
    MsgWindow msgWindow_;  // read by the loop only; its name is fixed at construction
    int wakeFd_ = -1;      // eventfd that ends the loop's wait early

    std::atomic<bool> quit_{false};
    std::atomic<std::thread::id> loopThread_{};
    Clock::time_point busySince_{};  // the loop thread's; when its last wait ended
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<std::int64_t> longestBusyUs_{0};
    std::mutex runLock_;  // guards running_
    std::condition_variable runChanged_;
    bool running_ = false;

    mutable std::mutex mutex_;  // guards every member below
    std::uint32_t broadcastIp_ = 0xFFFFFFFFu;
    int udpSocket_ = -1;
    int serverSocket_ = -1;
    int lastSocketError_ = 0;  // the last socket creation failure, traced once
    std::array<ConnRecord, kConnRecordCount> records_{};
    std::array<SendQueue, kConnRecordCount> sendQueues_{};  // bytes waiting for room on each link
    // An invite that waits for the pause after the cut that preceded it.
    std::array<std::optional<Clock::time_point>, kConnRecordCount> inviteDue_{};
    std::deque<PendingCall> pending_;
    std::array<std::uint8_t, kMaxPacket> udpBuffer_{};
};
