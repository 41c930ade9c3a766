// Finding boxes, inviting them and carrying frames both ways.
#include "portwire/tests/linktest.h"

#include "portwire/netutil.h"
#include "portwire/udppacket.h"

#include <set>

namespace {

TEST_F(LinkTest, FindsInvitesAndLinksSeveralBoxes) {
    Start();
    FakeBox a("BOX-A", "127.0.0.2"), b("BOX-B", "127.0.0.3"), c("BOX-C", "127.0.0.4");
    const std::pair<FakeBox*, std::optional<std::uint8_t>> boxes[] = {{&a, 20}, {&b, 19}, {&c, std::nullopt}};

    // A find for every box; each fake box must hear it before announcing, so the host's finds
    // answer a request.
    Link().FindReq(nullptr);
    for (const auto& [box, version] : boxes) {
        const auto find = box->WaitHostPacket(kCmdFind, kWait);
        ASSERT_TRUE(find) << box->Name() << " heard no find";
        EXPECT_TRUE(find->data.empty()) << "a find for all boxes carries no name";
        box->Announce(version);
    }
    // All three finds must be in before each is looked up by name. Only the version-20 box is
    // expected to report middle frames.
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Find, 3, kWait));
    std::set<std::uint16_t> numbers;
    for (const auto& [box, version] : boxes) {
        const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait, box->Name());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->middleFrame, version == 20 ? 1 : 0) << box->Name();
        numbers.insert(found->connNo);
    }
    EXPECT_EQ(numbers.size(), 3u) << "every box has a connection number of its own";

    for (const auto& [box, version] : boxes) {
        const auto invite = box->WaitHostPacket(kCmdInvite, kWait);
        ASSERT_TRUE(invite) << box->Name() << " was not invited";
        // The invite carries the host's address and TCP port, and the box connects to them as a
        // real box would.
        const auto data = DecodeInvite(invite->data);
        ASSERT_TRUE(data);
        EXPECT_EQ(IpText(data->hostIpNetworkOrder), "127.0.0.1");
        EXPECT_EQ(data->tcpPort, kHostTcpPort);
        ASSERT_TRUE(box->Connect(data->hostIpNetworkOrder, data->tcpPort));
    }
    // Three connects mean every box followed its invite; the records then show each linked with
    // the address it announced from.
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 3, kWait));
    for (const auto& [box, version] : boxes) {
        const auto record = Link().Record(*host_.ConnOf(box->Name()));
        EXPECT_EQ(record.state, CONN_LINKED) << box->Name();
        EXPECT_EQ(record.boxIp, box->Ip()) << box->Name();
    }
}

TEST_F(LinkTest, ABoxSwitchedOnLaterIsFoundByName) {
    Start();
    // The box is made only after this find, so it cannot have heard it.
    Link().FindReq(nullptr);  // the program's start: the box is not there yet
    FakeBox box("BOX-LATE", "127.0.0.2");
    // Looked for again by name, as the port monitor does every ten seconds.
    Link().FindReq("BOX-LATE");
    // The first find this box hears is therefore the one by name.
    const auto find = box.WaitHostPacket(kCmdFind, kWait);
    ASSERT_TRUE(find) << "no find for a box the link has never heard of";
    EXPECT_EQ(DecodeFindName(find->data), "BOX-LATE");
    box.Announce(20);
    EXPECT_TRUE(host_.WaitEvent(HostEvent::Kind::Find, kWait, "BOX-LATE"));
    EXPECT_TRUE(box.WaitHostPacket(kCmdInvite, kWait));
}

TEST_F(LinkTest, LinkOnAllAddressesInvitesWithTheAddressThatReachesTheBox) {
    // A null local address makes the link bind all addresses, so LocalIp is 0.
    timings_ = FastTimings();
    runner_ = std::make_unique<LinkRunner>(host_, timings_, nullptr);
    EXPECT_EQ(Link().LocalIp(), 0u);
    FakeBox box("BOX-ANY", "127.0.0.2");
    box.Announce(20);
    const auto invite = box.WaitHostPacket(kCmdInvite, kWait);
    ASSERT_TRUE(invite);
    const auto data = DecodeInvite(invite->data);
    ASSERT_TRUE(data);
    EXPECT_EQ(IpText(data->hostIpNetworkOrder), "127.0.0.1");
    ASSERT_TRUE(box.Connect(data->hostIpNetworkOrder, data->tcpPort));
    EXPECT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 1, kWait));
}

TEST_F(LinkTest, FramesTravelBothWaysAndCallbacksMayCallBack) {
    Start();
    // Each frame the box sends comes straight back from the host's callback, which calls into the
    // link while the loop is delivering.
    host_.SetEchoFrames(true);  // the host answers from inside OnRecvFrame
    FakeBox box("BOX-F", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);

    // Lengths of 125, 1, and 2042 bytes (kMaxPayload, the largest packet the receive buffer
    // holds).
    for (const std::size_t length : {std::size_t{125}, std::size_t{1}, kMaxPayload}) {
        const auto frame = PatternPayload(length, static_cast<std::uint8_t>(length));
        const std::size_t from = host_.Size();
        ASSERT_TRUE(box.SendPacket(frame));
        // Counting from the current size keeps an earlier frame from matching.
        const auto received = host_.WaitEvent(HostEvent::Kind::Frame, kWait, {}, from);
        ASSERT_TRUE(received) << "frame of " << length << " bytes";
        EXPECT_EQ(received->connNo, conn);
        EXPECT_EQ(received->frame, frame);
        EXPECT_EQ(box.ReadFrame(kWait), frame) << "echo of " << length << " bytes";
    }

    // And from another thread than the loop's.
    const auto answer = PatternPayload(27, 9);
    Link().FrameSend(conn, answer.data(), static_cast<std::uint16_t>(answer.size()));
    EXPECT_EQ(box.ReadFrame(kWait), answer);
}

TEST_F(LinkTest, FrameSendWithoutALinkSendsNothing) {
    Start();
    FakeBox box("BOX-N", "127.0.0.2");
    // With no invite the box stays CONN_FOUND, so the first send has no link to use.
    host_.SetAutoInvite(false);
    box.Announce(20);
    const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait, box.Name());
    ASSERT_TRUE(found);
    const auto frame = PatternPayload(30, 1);
    Link().FrameSend(found->connNo, frame.data(), 30);               // found, not linked
    Link().FrameSend(70, frame.data(), 30);                          // no such record
    Link().FrameSend(found->connNo, frame.data(), kMaxPayload + 1);  // too long for the link
    // None of the three sends changed the record or caused a break.
    EXPECT_EQ(Link().Record(found->connNo).state, CONN_FOUND);
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break), 0u);
}

TEST_F(LinkTest, FramesSentFromSeveralThreadsStayWhole) {
    Start();
    FakeBox box("BOX-T", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box, 19);
    const std::size_t linked = host_.Size();
    constexpr int kThreads = 4;
    constexpr int kFrames = 300;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kFrames; ++i) {
                // First byte names the thread, the second the frame; the rest is a pattern.
                auto frame = PatternPayload(20 + (i * 37 + t * 11) % 1500, static_cast<std::uint8_t>(i));
                frame[0] = static_cast<std::uint8_t>(t);
                frame[1] = static_cast<std::uint8_t>(i);
                Link().FrameSend(conn, frame.data(), static_cast<std::uint16_t>(frame.size()));
            }
        });
    }
    // Threads interleave freely, but each thread's frames must arrive in the order it sent them;
    // next[t] is the frame expected from thread t.
    int next[kThreads] = {};
    for (int n = 0; n < kThreads * kFrames; ++n) {
        const auto frame = box.ReadFrame(kWait);
        ASSERT_TRUE(frame) << "after " << n << " frames";
        const int t = (*frame)[0];
        ASSERT_LT(t, kThreads);
        const int i = next[t]++;
        auto expected = PatternPayload(20 + (i * 37 + t * 11) % 1500, static_cast<std::uint8_t>(i));
        expected[0] = static_cast<std::uint8_t>(t);
        expected[1] = static_cast<std::uint8_t>(i);
        // A frame whose bytes were mixed with another's, or cut short, fails here.
        ASSERT_EQ(*frame, expected) << "thread " << t << " frame " << i;
    }
    for (auto& sender : senders) sender.join();
    // Sends from four threads at once must not have broken the link.
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break, {}, linked), 0u);
}

TEST_F(LinkTest, FindsGoToTheBroadcastAddressGiven) {
    Start();
    FakeBox target("BOX-9", "127.0.0.9"), other("BOX-2", "127.0.0.2");
    ASSERT_TRUE(Link().SetBroadcast("127.0.0.9"));
    EXPECT_FALSE(Link().SetBroadcast("not an address")) << "a bad address keeps the one set";
    Link().FindReq(nullptr);
    EXPECT_TRUE(target.WaitHostPacket(kCmdFind, kWait));
    EXPECT_FALSE(other.WaitHostPacket(kCmdFind, 300ms));
}

}  // namespace
