/*
 * Wraps one TCP stream as an ACE event handler for a CLinkOwner. The reactor calls handle_input,
 * which feeds received bytes to a CFrameAssembler and hands each whole frame to the owner as a
 * CModuleMsg. Send writes small frames at once and queues the rest, which ProcessPendingWrite and
 * handle_output drain while the socket is writable. receiveLock_ and sendLock_ serialize the two
 * directions, and every failure path ends in MarkBroken.
 */
#include "fetch/frame/clink.h"

#include "fetch/frame/clinkowner.h"
#include "fetch/include/commandtables.h"
#include "fetch/include/cpacket.h"
#include "fetch/module/cmodulemsg.h"
#include "fetch/module/moduleids.h"
#include "fetch/util/fetchoutput.h"

#include <ace/Log_Msg.h>
#include <ace/Reactor.h>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kReceiveBuffer = 4096;

// errno is cleared before each send, so a short send that leaves it at 0 counts as one to retry
// rather than as a failure.
bool WouldBlock(int error) {
    return error == 0 || error == EWOULDBLOCK || error == EAGAIN || error == ETIME || error == ETIMEDOUT;
}

}  // namespace

// keep decides who frees delivered messages, and how large a frame and how long a wait Send
// allows.
CLink::CLink(std::uint16_t linkId, CLinkOwner* owner, bool keep)
    : linkId_(linkId), owner_(owner), keep_(keep) {}

CLink::~CLink() {
    stream_.close();
}

ACE_HANDLE CLink::get_handle() const {
    return stream_.get_handle();
}

std::size_t CLink::PendingWrites() {
    std::lock_guard<std::mutex> guard(sendLock_);
    return pending_.size();
}

void CLink::MarkBroken() {
    // exchange lets only the first caller notify the owner, although a failed read, a failed send
    // and handle_close may each call this.
    if (!broken_.exchange(true) && owner_ != nullptr) owner_->OnLinkBroken(this);
}

int CLink::handle_input(ACE_HANDLE) {
    std::lock_guard<std::mutex> guard(receiveLock_);
    std::uint8_t buffer[kReceiveBuffer];
    const ACE_Time_Value timeout(0, 100000);
    errno = 0;
    // Waits at most 100 ms for the data the reactor has just reported.
    ssize_t n = stream_.recv(buffer, sizeof(buffer), &timeout);
    const char* host = remote_.get_host_addr();
    const int port = remote_.get_port_number();
    // A zero-byte read means the peer closed; returning -1 makes the reactor remove the handler
    // and call handle_close.
    if (n == 0) {
        ACE_DEBUG((LM_DEBUG, ACE_TEXT("(%t) 底层通讯关闭：%C,%d\n"), host, port));
        FetchLevelTrace(0, "底层通讯关闭：%s,%d", host, port);
        FetchLog("底层通讯关闭：%s,%d", host, port);
        MarkBroken();
        return -1;
    }
    if (n < 0) {
        const int error = errno;
        // Nothing was readable after all, and returning 0 keeps the handler registered.
        if (error == EWOULDBLOCK || error == EAGAIN || error == ETIME) {
            FETCH_ASSERT(false);
            return 0;
        }
        FetchTrace("底层通讯接收数据出错:%s,%d,Error is %d,%s", host, port, error, strerror(error));
        FetchLog("底层通讯接收数据出错:%s,%d,Error is %d,%s", host, port, error, strerror(error));
        MarkBroken();
        return -1;
    }
    std::vector<std::vector<std::uint8_t>> frames;
    // One 4096-byte read may complete several frames or none.
    const bool ok = assembler_.Feed(std::span(buffer, static_cast<std::size_t>(n)), &frames) ==
                    CFrameAssembler::Result::Ok;
    // Frames completed before a bad header are whole and are delivered.
    for (auto& frame : frames) Deliver(std::move(frame));
    if (!ok) {
        FetchTrace("底层接收到的帧超长:(IP=%s,port=%d),length is %u", host, port, assembler_.BadLength());
        MarkBroken();
        return -1;
    }
    return 0;
}

void CLink::Deliver(std::vector<std::uint8_t>&& frame) {
    std::uint16_t command = 0;
    std::uint32_t total = 0;
    PeekHeader(frame, &command, &total);
    auto* msg = new CModuleMsg(commandtables::MessageTypeOf(command), moduleids::kClient,
                               static_cast<std::uint32_t>(commandtables::ReceiverOf(command)));
    // A command with no receiver is only logged, and the message is still delivered.
    if (msg->to == static_cast<std::uint32_t>(commandtables::kNoReceiver)) {
        FETCH_ASSERT(false);
        FetchLog("code is %d", command);
    }
    msg->data = std::move(frame);
    msg->peerAddress = remote_.get_ip_address();
    msg->peerPort = remote_.get_port_number();
    msg->linkId = linkId_;
    msg->viaLink = 1;
    // With keep_ the owner now owns msg and must free it; otherwise msg is freed here once the
    // callback returns.
    if (owner_ != nullptr) owner_->OnReceiveFrame(msg);
    if (!keep_ || owner_ == nullptr) delete msg;
}

// Returns false when the link is broken or becomes broken. true means the frame was either sent or
// queued.
bool CLink::Send(std::span<const std::uint8_t> bytes) {
    if (broken_) {
        FETCH_ASSERT(false);
        return false;
    }
    // A kept link sends frames below 10485760 bytes directly with a 5 s timeout; other links do so
    // only below 5120 bytes, with 10 ms.
    const std::size_t limit = keep_ ? 10485760 : 5120;
    const ACE_Time_Value timeout = keep_ ? ACE_Time_Value(5) : ACE_Time_Value(0, 10000);
    std::unique_lock<std::mutex> guard(sendLock_);
    // Behind a frame still going out, even a small one waits its turn, or it would land inside it.
    if (bytes.size() < limit && pending_.empty()) {
        size_t sent = 0;
        errno = 0;
        ssize_t n = stream_.send_n(bytes.data(), bytes.size(), &timeout, &sent);
        // A frame sent only in part breaks the link, because the peer may hold a partial frame
        // that the next frame would corrupt.
        if (n >= 0 && sent == bytes.size()) return true;
        const int error = errno;
        guard.unlock();
        FetchLog("发送数据失败:sendip=%s,actlen=%d,len=%d,error=%d", remote_.get_host_addr(),
                 static_cast<int>(sent), static_cast<int>(bytes.size()), error);
        MarkBroken();
        return false;
    }
    // An oversized frame is only logged; it is still queued.
    if (bytes.size() >= limit)
        FetchLog("发送的数据量过大:%d,ip=%s", static_cast<int>(bytes.size()), remote_.get_host_addr());
    // A full queue breaks the link rather than grow without bound.
    if (pending_.size() >= kMaxPending) {
        guard.unlock();
        FETCH_ASSERT(false);
        MarkBroken();
        return false;
    }
    pending_.emplace_back(bytes.begin(), bytes.end());
    guard.unlock();
    // Tries to send at once; a result of 1 means bytes remain.
    const int r = ProcessPendingWrite();
    if (r < 0) {
        MarkBroken();
        return false;
    }
    // The rest goes out as the reactor reports the socket writable. Asked without the send lock
    // held: the reactor thread may be waiting for that lock in handle_output while it holds the
    // reactor.
    if (r > 0 && reactor() != nullptr &&
        reactor()->register_handler(this, ACE_Event_Handler::WRITE_MASK) < 0) {
        FETCH_ASSERT(false);
    }
    return true;
}

// Called by the reactor while the write watch registered by Send is on.
int CLink::handle_output(ACE_HANDLE) {
    const int r = ProcessPendingWrite();
    if (r < 0) MarkBroken();
    // -1 stops the watch for writing once nothing waits (handle_close ignores the write side).
    return r > 0 ? 0 : -1;
}

// Returns 0 once the queue is empty, 1 when the socket would block with bytes left, and -1 on a
// send error. Example: if 60 bytes of a 100-byte frame go out before blocking, frontSent_ becomes
// 60 and the next call sends only the last 40.
int CLink::ProcessPendingWrite() {
    if (broken_) {
        FETCH_ASSERT(false);
        return -1;
    }
    // Holding sendLock_ throughout keeps a direct Send from starting between two pieces of a
    // queued frame.
    std::lock_guard<std::mutex> guard(sendLock_);
    const ACE_Time_Value piece(0, 100000);
    while (!pending_.empty()) {
        // The frame's own length, not the one its header claims.
        const std::vector<std::uint8_t>& front = pending_.front();
        size_t sent = 0;
        errno = 0;
        stream_.send_n(front.data() + frontSent_, front.size() - frontSent_, &piece, &sent);
        frontSent_ += sent;
        if (frontSent_ < front.size()) {
            const int error = errno;
            if (WouldBlock(error)) return 1;
            FetchTrace("底层网络发送数据时产生错误:(address=%s,port=%d),error is %d,reason is %s",
                       remote_.get_host_addr(), remote_.get_port_number(), error, strerror(error));
            FETCH_ASSERT(false);
            return -1;
        }
        // Only a fully sent frame leaves the queue.
        pending_.pop_front();
        frontSent_ = 0;
    }
    return 0;
}

int CLink::handle_close(ACE_HANDLE, ACE_Reactor_Mask mask) {
    // Only the end of the input side closes the link; the write side merely stops being watched.
    if (mask == ACE_Event_Handler::WRITE_MASK) return 0;
    FetchTrace("Peer Closed. \n");
    // Records that the reactor has let go of the handler after the input side ended.
    closed_ = true;
    MarkBroken();
    return 0;
}
