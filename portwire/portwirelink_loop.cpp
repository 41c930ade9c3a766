// The socket loop of PortwireLink: sockets, accept, link receive and stream parsing, callbacks.
#include "portwire/portwirelink.h"

#include "portwire/frametrace.h"
#include "portwire/netutil.h"
#include "portwire/udppacket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kListenBacklog = 5;
}  // namespace

int PortwireLink::MainProcRun() {
    {
        std::lock_guard<std::mutex> guard(runLock_);
        running_ = true;
        loopThread_.store(std::this_thread::get_id());
    }
    if (!msgWindow_.Create()) {
        trace_.Line("CreateMessgeWnd return fail!\r\n");
    } else {
        busySince_ = Clock::now();
        Clock::time_point nextTick = Clock::now() + timings_.timerPeriod;
        while (!quit_.load()) Pass(nextTick);
    }
    const int result = quit_.load() ? 1 : 0;
    std::lock_guard<std::mutex> guard(runLock_);
    running_ = false;
    loopThread_.store(std::thread::id{});
    // Last touch of this object: the destructor may run as soon as the lock is released.
    runChanged_.notify_all();
    return result;
}

void PortwireLink::Pass(Clock::time_point& nextTick) {
    // Slots: wake, message window, server, UDP, then the links.
    std::array<pollfd, 4 + kConnRecordCount> fds{};
    std::array<int, kConnRecordCount> linkOf{};
    std::size_t count = 0;
    Clock::time_point due = nextTick;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        EnsureSocketsLocked();
        due = std::min(due, DueWorkLocked(Clock::now()));
        fds[count++] = {wakeFd_, POLLIN, 0};
        fds[count++] = {msgWindow_.Fd(), POLLIN, 0};
        fds[count++] = {serverSocket_, POLLIN, 0};
        fds[count++] = {udpSocket_, POLLIN, 0};
        for (int n = 0; n < kConnRecordCount; ++n) {
            if (!records_[n].inUse || records_[n].socket < 0) continue;
            linkOf[count - 4] = n;
            const short events = sendQueues_[n].Empty() ? POLLIN : POLLIN | POLLOUT;
            fds[count++] = {records_[n].socket, events, 0};
        }
    }
    DeliverPending();
    // A missing socket sits in its slot as -1, which poll skips; it is retried next pass, and the
    // wait never outlasts the next tick or the next timed piece of work.
    const Clock::time_point beforeWait = Clock::now();
    NoteBusy(beforeWait - busySince_);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - beforeWait);
    const int ready = poll(fds.data(), count, static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    busySince_ = Clock::now();
    if (ready < 0 && errno != EINTR) trace_.Line("select sockets error:%d\r\n", errno);
    if (ready > 0) {
        if (fds[0].revents != 0) {
            std::uint64_t drained = 0;
            [[maybe_unused]] ssize_t ignored = read(wakeFd_, &drained, sizeof(drained));
        }
        if (fds[1].revents != 0) HandleWindowMessages();
        std::lock_guard<std::mutex> guard(mutex_);
        if (fds[2].revents != 0 && fds[2].fd == serverSocket_) {
            trace_.Line("someone connect in\r\n");
            AcceptLocked();
        }
        if (fds[3].revents != 0 && fds[3].fd == udpSocket_) ReceiveUdpLocked();
        for (std::size_t i = 4; i < count; ++i) {
            // Errors and hang-ups show on the receive, which resets the link.
            if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                ReceiveLinkLocked(linkOf[i - 4], fds[i].fd);
            if ((fds[i].revents & POLLOUT) != 0) FlushLocked(linkOf[i - 4], fds[i].fd);
        }
    }
    DeliverPending();
    const Clock::time_point now = Clock::now();
    if (now >= nextTick) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            TimerLocked();
        }
        nextTick += timings_.timerPeriod;
        // After a long stall the timer does not try to catch up tick by tick.
        if (nextTick <= now) nextTick = now + timings_.timerPeriod;
        DeliverPending();
    }
}

void PortwireLink::NoteBusy(Clock::duration busy) {
    passes_.fetch_add(1, std::memory_order_relaxed);
    const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(busy).count();
    std::int64_t longest = longestBusyUs_.load(std::memory_order_relaxed);
    // A reader may reset the figure meanwhile; the exchange then fails and the new one is compared.
    while (us > longest && !longestBusyUs_.compare_exchange_weak(longest, us, std::memory_order_relaxed)) {
    }
}

PortwireLink::Clock::time_point PortwireLink::DueWorkLocked(Clock::time_point now) {
    Clock::time_point next = Clock::time_point::max();
    for (int n = 0; n < kConnRecordCount; ++n) {
        const ConnRecord& record = records_[n];
        if (!record.inUse) continue;
        if (inviteDue_[n]) {
            if (*inviteDue_[n] <= now) {
                inviteDue_[n].reset();
                SendInviteLocked(n);
            } else {
                next = std::min(next, *inviteDue_[n]);
            }
        }
        const SendQueue& queue = sendQueues_[n];
        if (record.socket >= 0 && !queue.Empty()) {
            // A box that takes no byte for this long is taken as gone, whatever its TCP says.
            const Clock::time_point deadline = queue.LastProgress() + timings_.sendStallLimit;
            if (deadline <= now) {
                trace_.Line("Conn_no:%d, FrameSend error:%d\r\n", n, ETIMEDOUT);
                ResetLocked(n);
            } else {
                next = std::min(next, deadline);
            }
        }
    }
    return next;
}

void PortwireLink::FlushLocked(int connNo, int polledFd) {
    const ConnRecord& record = records_[connNo];
    // As for receiving: the record may have been reset since poll.
    if (!record.inUse || record.socket != polledFd) return;
    const int error = sendQueues_[connNo].Flush(record.socket, Clock::now());
    if (error != 0) {
        trace_.Line("Conn_no:%d, FrameSend error:%d\r\n", connNo, error);
        ResetLocked(connNo);
    }
}

void PortwireLink::EnsureSocketsLocked() {
    int error = 0;
    if (serverSocket_ < 0) {
        serverSocket_ = OpenTcpListener(localIp_, kHostTcpPort, kListenBacklog, error);
        if (serverSocket_ >= 0) {
            trace_.Line("create server socket succ\r\n");
        } else if (error != lastSocketError_) {
            trace_.Line("create server socket fail:%d\r\n", error);
        }
        lastSocketError_ = error;
    }
    if (udpSocket_ < 0) {
        udpSocket_ = OpenUdpSocket(localIp_, kHostUdpPort, true, false, error);
        if (udpSocket_ >= 0) {
            trace_.Line(" broadcast socket create succ\r\n");
        } else if (error != lastSocketError_) {
            trace_.Line("create broadcast socket fail:%d\r\n", error);
        }
        lastSocketError_ = error;
    }
}

void PortwireLink::AcceptLocked() {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int fd =
        accept4(serverSocket_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Frames are small and each waits for its answer (a bill for its ack): none may sit in the
    // kernel waiting to be joined with the next.
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    int connNo = -1;
    for (int n = 0; n < kConnRecordCount && connNo < 0; ++n) {
        if (records_[n].inUse && records_[n].boxIp == peer.sin_addr.s_addr) connNo = n;
    }
    if (connNo < 0) {
        trace_.Line("accept,ip 0x%x not fount\r\n", peer.sin_addr.s_addr);
        close(fd);
        return;
    }
    ConnRecord& record = records_[connNo];
    // A box that connects again replaces its old link rather than leaving it open. The old link
    // is gone for good (with whatever waited to be sent on it), which the host hears before the
    // new link's OnConnect.
    if (record.socket >= 0) {
        shutdown(record.socket, SHUT_RDWR);
        CloseSocket(record.socket);
        trace_.Line("conn_no:%d, box connected again, old link closed\r\n", connNo);
        QueueLocked({PendingCall::Kind::Break, static_cast<std::uint16_t>(connNo), 0, record.name, {}});
    }
    sendQueues_[connNo].Clear();
    inviteDue_[connNo].reset();
    record.state = CONN_LINKED;
    record.tick = 0;
    record.keepAliveCount = 0;
    record.stream.Clear();
    record.socket = fd;
    record.boxIp = peer.sin_addr.s_addr;
    record.peerPort = ntohs(peer.sin_port);
    trace_.Line("Connect on: eia mac is %s conn_no=%u\r\n", record.name, connNo);
    QueueLocked({PendingCall::Kind::Connect, static_cast<std::uint16_t>(connNo), 0, {}, {}});
}

void PortwireLink::ReceiveLinkLocked(int connNo, int polledFd) {
    ConnRecord& record = records_[connNo];
    // The record may have been reset (and its socket number reused) by another thread since poll.
    if (!record.inUse || record.socket != polledFd) return;
    const std::span<std::uint8_t> space = record.stream.Space();
    const ssize_t n = recv(record.socket, space.data(), space.size(), MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        trace_.Line("receive data error:%d, conn_no=%d\r\n", errno, connNo);
        ResetLocked(connNo);
        return;
    }
    if (n == 0) {
        trace_.Line("conn_no :%d, peer close\r\n", connNo);
        ResetLocked(connNo);
        return;
    }
    record.stream.Commit(static_cast<std::size_t>(n));
    ParseLocked(connNo);
}

void PortwireLink::ParseLocked(int connNo) {
    ConnRecord& record = records_[connNo];
    for (;;) {
        const StreamBuffer::Packet packet = record.stream.Next();
        if (packet.status == EnvelopeStatus::Incomplete) break;
        if (packet.status == EnvelopeStatus::Bad) {
            trace_.Line("OnRecvFrame locate syn head error\r\n");
            ResetLocked(connNo);
            return;
        }
        record.keepAliveCount = 0;
        if (!packet.payload.empty()) {
            TraceReceivedFrame(trace_, packet.payload);
            QueueLocked({PendingCall::Kind::Frame,
                         static_cast<std::uint16_t>(connNo),
                         0,
                         {},
                         std::vector<std::uint8_t>(packet.payload.begin(), packet.payload.end())});
        } else {
            trace_.Line("keep alive packet loop back\r\n");
        }
    }
    record.stream.Reclaim();
}

void PortwireLink::QueueLocked(PendingCall call) {
    pending_.push_back(std::move(call));
    if (loopThread_.load() != std::this_thread::get_id()) Wake();
}

void PortwireLink::Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof(one));
}

void PortwireLink::DeliverPending() {
    for (;;) {
        PendingCall call;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (pending_.empty()) return;
            call = std::move(pending_.front());
            pending_.pop_front();
        }
        if (callback_ == nullptr) continue;
        switch (call.kind) {
            case PendingCall::Kind::Find:
                callback_->OnFind(call.name.c_str(), call.connNo, call.middleFrame);
                break;
            case PendingCall::Kind::Connect:
                callback_->OnConnect(call.connNo);
                break;
            case PendingCall::Kind::Break:
                callback_->OnBreak(call.name.c_str());
                break;
            case PendingCall::Kind::Reset:
                callback_->OnReset(call.name.c_str(), -1);
                break;
            case PendingCall::Kind::Frame:
                callback_->OnRecvFrame(call.connNo, call.frame.data(),
                                       static_cast<std::uint16_t>(call.frame.size()));
                break;
        }
    }
}
