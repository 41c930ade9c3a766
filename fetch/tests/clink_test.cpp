/*
 * Tests CLink over a real loopback TCP connection. LinkPair connects the link's stream to an
 * accepted peer socket and registers the link for reads with a select reactor that runs on its own
 * thread. Each test then writes through Send or pushes raw bytes in from the peer. Frames reach
 * Owner through OnReceiveFrame, and a broken connection sets Owner's broken flag, which the tests
 * poll because the reactor thread sets it. Bytes read back at the peer are split with
 * CFrameAssembler, so the checks compare whole frames rather than single reads.
 */
#include "fetch/frame/cframeassembler.h"
#include "fetch/frame/clink.h"
#include "fetch/frame/clinkowner.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/protocol.h"
#include "fetch/module/cmodulemsg.h"

#include <ace/Reactor.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/Select_Reactor.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

class Owner : public CLinkOwner {
public:
    void OnReceiveFrame(CModuleMsg* msg) override {
        std::lock_guard<std::mutex> guard(lock);
        // Copies the payload under the lock because this runs on the reactor thread while the test
        // thread reads frames.
        frames.push_back(msg->data);
        if (keep) delete msg;  // otherwise the link deletes it
    }
    void OnLinkBroken(CLink*) override { broken = true; }

    std::mutex lock;
    std::vector<Bytes> frames;
    // Atomic because the reactor thread sets it while the test thread polls it without taking the
    // lock.
    std::atomic<bool> broken{false};
    bool keep = false;
};

// A link connected to a plain socket, with its reactor running on a thread of its own.
class LinkPair {
public:
    // The link gets the same keep flag as Owner, so both agree on who frees a delivered message.
    // The true argument lets the reactor delete the select implementation it is given.
    explicit LinkPair(bool keep) : link(7, &owner, keep), reactor(new ACE_Select_Reactor, true) {
        owner.keep = keep;
        // Port 0 lets the system choose a free port. The backlog of one is enough for the single
        // connection, and get_local_addr reads back the chosen port for the connector.
        ACE_INET_Addr any(static_cast<u_short>(0), "127.0.0.1");
        EXPECT_EQ(acceptor.open(any, 1), 0);
        ACE_INET_Addr bound;
        acceptor.get_local_addr(bound);
        ACE_SOCK_Connector connector;
        // Connecting before accepting works because the kernel completes the handshake into the
        // backlog. Both calls block, since the stream is made nonblocking only afterwards.
        EXPECT_EQ(connector.connect(link.Stream(), bound), 0);
        EXPECT_EQ(acceptor.accept(peer), 0);
        link.SetRemote(bound);
        // Nonblocking, so a write the peer does not drain cannot stall the reactor thread.
        link.Stream().enable(ACE_NONBLOCK);
        EXPECT_EQ(reactor.register_handler(&link, ACE_Event_Handler::READ_MASK), 0);
        thread = std::thread([this] {
            // The select reactor runs its event loop only on its owner thread, so ownership moves
            // to this thread first.
            reactor.owner(ACE_Thread::self());
            reactor.run_reactor_event_loop();
        });
    }
    ~LinkPair() {
        // The loop is ended and joined before the handler is removed, so the link is never
        // dispatched while it is being detached. DONT_CALL skips handle_close during removal.
        reactor.end_reactor_event_loop();
        thread.join();
        reactor.remove_handler(&link, ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
        peer.close();
        acceptor.close();
    }

    // Reads from the peer until count frames are whole (or 10 s pass).
    std::vector<Bytes> ReadFrames(std::size_t count, std::size_t* raw = nullptr) {
        CFrameAssembler assembler;
        std::vector<Bytes> frames;
        std::uint8_t buffer[65536];
        // Each recv waits at most 100 ms, so the loop checks the 10 s deadline often and returns
        // fewer frames instead of hanging.
        const ACE_Time_Value slice(0, 100000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (frames.size() < count && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = peer.recv(buffer, sizeof(buffer), &slice);
            if (n <= 0) continue;
            if (raw != nullptr) *raw += static_cast<std::size_t>(n);
            // One read may complete several frames or none; every whole frame is appended in
            // arrival order.
            EXPECT_EQ(assembler.Feed(std::span(buffer, static_cast<std::size_t>(n)), &frames),
                      CFrameAssembler::Result::Ok);
        }
        return frames;
    }

    Owner owner;
    CLink link;
    ACE_Reactor reactor;
    ACE_SOCK_Acceptor acceptor;
    ACE_SOCK_Stream peer;
    std::thread thread;
};

Bytes BigAnswer(std::size_t size) {
    CPacket answer(proto::kCmdFileAnswer, 1);
    answer.AddU32(proto::kTagResult, 0);
    answer.AddRaw(proto::kTagFileContent, Bytes(size, 0x5A));
    return answer.Bytes();
}

// A large frame waits in the pending queue while the peer does not read; a small send made
// meanwhile queues behind it instead of landing inside it.
TEST(CLink, ASmallSendQueuesBehindALargeFrameStillBeingWritten) {
    LinkPair pair(false);
    // 8 << 20 is 8 MiB of content, far more than the socket buffers hold, so part of the frame has
    // to stay queued while the peer reads nothing.
    const Bytes big = BigAnswer(8 << 20);
    const Bytes small = CPacket(proto::kCmdKeepAlive, 2).Bytes();
    ASSERT_TRUE(pair.link.Send(big));
    ASSERT_GE(pair.link.PendingWrites(), 1u) << "the peer is not reading, so the frame cannot be out yet";
    ASSERT_TRUE(pair.link.Send(small));
    // Reading starts only after both sends, so the order seen at the peer shows whether the small
    // frame went after the big frame's remaining bytes.
    auto frames = pair.ReadFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], big);
    EXPECT_EQ(frames[1], small);
}

// A queued buffer goes out with its own length, whatever its header claims.
TEST(CLink, AQueuedBufferIsSentWithItsOwnLength) {
    LinkPair pair(false);
    Bytes buffer = CPacket(proto::kCmdKeepAlive, 3).Bytes();
    // The peer must receive all 6000 bytes and then next, so the link must not cut the buffer at
    // the header's length.
    buffer.resize(6000, 0x11);  // the header still says 10 bytes
    Bytes next = CPacket(proto::kCmdKeepAlive, 4).Bytes();
    ASSERT_TRUE(pair.link.Send(buffer));
    ASSERT_TRUE(pair.link.Send(next));
    std::uint8_t got[8192];
    const ACE_Time_Value slice(0, 200000);
    std::size_t total = 0;
    // Up to 50 reads of at most 200 ms each, stopping once the combined size of both buffers has
    // arrived.
    for (int i = 0; i < 50 && total < buffer.size() + next.size(); ++i) {
        ssize_t n = pair.peer.recv(got + total, sizeof(got) - total, &slice);
        if (n > 0) total += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(total, buffer.size() + next.size());
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), got));
    EXPECT_TRUE(std::equal(next.begin(), next.end(), got + buffer.size()));
}

// Whole frames before a bad header are delivered; the bad one breaks the link, which then
// refuses to send.
TEST(CLink, ABadLengthBreaksTheLinkAfterTheWholeFramesBeforeIt) {
    // Each length is below the 10-byte header, so none of them can describe a frame.
    for (std::uint8_t length : {0, 1, 9}) {
        LinkPair pair(false);
        Bytes stream = CPacket(proto::kCmdKeepAlive, 5).Bytes();
        // Ten header bytes whose last four hold the length, most significant byte first. The
        // keep-alive in front of it is whole.
        const Bytes bad = {0xDF, 0x00, 0, 0, 0, 6, 0, 0, 0, length};
        stream.insert(stream.end(), bad.begin(), bad.end());
        ASSERT_EQ(pair.peer.send_n(stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
        // Polls up to 100 times 20 ms, about 2 s, for the reactor thread to report the break.
        for (int i = 0; i < 100 && !pair.owner.broken; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(pair.owner.broken) << static_cast<int>(length);
        // Locked because frames is written on the reactor thread.
        std::lock_guard<std::mutex> guard(pair.owner.lock);
        ASSERT_EQ(pair.owner.frames.size(), 1u);
        EXPECT_EQ(pair.owner.frames[0], CPacket(proto::kCmdKeepAlive, 5).Bytes());
        EXPECT_FALSE(pair.link.Send(CPacket(proto::kCmdKeepAlive, 6).Bytes()));
    }
}

TEST(CLink, APeerThatClosesBreaksTheLink) {
    LinkPair pair(true);
    // Closing the peer makes the link read end of stream, which must be reported through
    // OnLinkBroken.
    pair.peer.close();
    for (int i = 0; i < 100 && !pair.owner.broken; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(pair.owner.broken);
}

}  // namespace
