#include "portwire/portwirelink.h"

#include "portwire/frametrace.h"
#include "portwire/netutil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// A find request for a linked box is honoured only once this many keep-alives went unanswered;
// before that the link is taken as healthy and the request as a repeat.
constexpr std::uint16_t kFindHonourCount = 2;
}  // namespace

PortwireLink::PortwireLink(CPortwireCallBack* callback, const char* localIp, const PortwireTimings& timings)
    : timings_(timings), callback_(callback) {
    localIp_ = ParseDottedIp(localIp).value_or(0);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    msgWindow_.Create();
    trace_.FindViewer();
    trace_.Line("portwire module loaded, local ip %s\r\n", IpText(localIp_).c_str());
    // Bound from the start, so that a find sent before the loop runs, and the answers to it, are
    // not lost; the loop retries whatever fails here.
    std::lock_guard<std::mutex> guard(mutex_);
    EnsureSocketsLocked();
}

PortwireLink::~PortwireLink() {
    Quit();
    {
        std::unique_lock<std::mutex> guard(runLock_);
        if (running_ && loopThread_.load() == std::this_thread::get_id()) {
            // Destroying the object under its own running loop cannot end well.
            std::fprintf(stderr, "portwire: link object destroyed from inside its own loop\n");
            std::abort();
        }
        runChanged_.wait(guard, [this] { return !running_; });
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pending_.clear();
        // The records first, so every linked box still gets its cut packets.
        for (int n = 0; n < kConnRecordCount; ++n) CloseLocked(n);
        CloseSocket(udpSocket_);
        CloseSocket(serverSocket_);
    }
    DeliverPending();
    trace_.Line("portwire module unloaded\r\n");
    CloseSocket(wakeFd_);
}

void PortwireLink::Quit() {
    quit_.store(true);
    Wake();
}

bool PortwireLink::SetBroadcast(const char* ip) {
    std::uint32_t address = 0xFFFFFFFFu;
    if (ip != nullptr && *ip != '\0') {
        const auto parsed = ParseDottedIp(ip);
        if (!parsed) return false;
        address = *parsed;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    broadcastIp_ = address;
    return true;
}

void PortwireLink::FindReq(const char* name) {
    if (name == nullptr || *name == '\0') {
        trace_.Line("command find all devices.....\r\n");
        {
            std::lock_guard<std::mutex> guard(mutex_);
            SendFindLocked(nullptr);
        }
        trace_.Line(" broad cast ... \r\n");
        return;
    }
    trace_.Line("command find eia mac:%s\r\n", name);
    std::lock_guard<std::mutex> guard(mutex_);
    const int connNo = FindByNameLocked(name);
    if (connNo < 0) {
        bool anyFree = false;
        for (const ConnRecord& record : records_) anyFree = anyFree || !record.inUse;
        if (!anyFree) {
            trace_.Line("no conn_no for allocate\r\n");
            return;
        }
        // A box the link has not heard of, such as one switched on after the program started:
        // asked for by name, it announces itself and is invited as after a find for all.
        SendFindLocked(name);
        return;
    }
    const ConnRecord& record = records_[connNo];
    if (record.state == CONN_LINKED && record.keepAliveCount < kFindHonourCount) {
        trace_.Line("FinReq command too close, ignored\r\n");
        return;
    }
    ResetLocked(connNo);
}

void PortwireLink::DelReq(const char* name) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int connNo = name != nullptr ? FindByNameLocked(name) : -1;
    if (connNo < 0) {
        trace_.Line("DelReq fail, mac:%s eia not exist\r\n", name != nullptr ? name : "");
        return;
    }
    CloseLocked(connNo);
}

void PortwireLink::InviteConnect(std::uint16_t connNo) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (connNo >= kConnRecordCount || !records_[connNo].inUse) {
        trace_.Line("InviteConnect: conn_no %d not exist\r\n", connNo);
        return;
    }
    ConnRecord& record = records_[connNo];
    trace_.Line("InviteConnect: eia mac is %s conn_no=%u\r\n", record.name, connNo);
    if (record.boxIp == 0) {
        // No link can exist without an address, so there is nothing to cut and no break to report.
        trace_.Line("InviteConnect: eia mac %s has no address, conn_no=%u\r\n", record.name, connNo);
        return;
    }
    CutLocked(connNo);
    if (record.state != CONN_INVITE) {
        // The box is given a moment to take in the cut before the invite; the loop sends it.
        inviteDue_[connNo] = Clock::now() + timings_.cutPause;
        record.state = CONN_INVITE;
        record.tick = 0;
        // Also from inside a callback: the loop's next wait must end in time for the invite.
        Wake();
    }
}

void PortwireLink::FrameSend(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) {
    if (connNo >= kConnRecordCount || (frame == nullptr && length > 0) || length > kMaxPayload) {
        trace_.Line("FrameSend input param error\r\n");
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    const ConnRecord& record = records_[connNo];
    if (!record.inUse || record.socket < 0) {
        trace_.Line("FrameSend input param error\r\n");
        return;
    }
    const int error = SendPacketLocked(connNo, {frame, length});
    if (error != 0) {
        trace_.Line("Conn_no:%d, FrameSend error:%d\r\n", connNo, error);
        ResetLocked(connNo);
    }
}

PortwireLink::RecordView PortwireLink::Record(std::uint16_t connNo) const {
    RecordView view;
    if (connNo >= kConnRecordCount) return view;
    std::lock_guard<std::mutex> guard(mutex_);
    const ConnRecord& record = records_[connNo];
    view.inUse = record.inUse != 0;
    view.state = record.state;
    view.middleFrame = record.middleFrame;
    view.hasSocket = record.socket >= 0;
    view.boxIp = record.boxIp;
    view.keepAliveCount = record.keepAliveCount;
    view.queuedBytes = sendQueues_[connNo].Size();
    view.name = record.name;
    return view;
}

int PortwireLink::SendPacketLocked(int connNo, std::span<const std::uint8_t> payload) {
    std::uint8_t packet[kMaxPacket];
    const std::size_t size = EncodeEnvelope(payload, packet);
    if (size == 0) return EMSGSIZE;
    TraceSentFrame(trace_, payload);
    SendQueue& queue = sendQueues_[connNo];
    const bool othersWaiting = !queue.Empty();
    const Clock::time_point now = Clock::now();
    if (!queue.Append({packet, size}, now)) return ENOBUFS;
    // Behind bytes that already wait, the packet goes when they have gone (the loop sends them).
    if (othersWaiting) return 0;
    const int error = queue.Flush(records_[connNo].socket, now);
    // The rest goes out when the socket has room; the loop is told to watch for it (also when
    // this is the loop's own thread, inside a callback, since its next wait is already planned).
    if (error == 0 && !queue.Empty()) Wake();
    return error;
}
