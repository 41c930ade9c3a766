// What the host hears when links break: each link that was up once, nothing for boxes that are
// only found, invited or looked for.
#include "portwire/tests/linktest.h"

#include <string>

namespace {

// The host's connects and breaks for one box, in order: "C" for OnConnect, "B" for OnBreak.
std::string LinkHistory(const RecordingHost& host, std::uint16_t conn, const std::string& name) {
    std::string history;
    for (const HostEvent& event : host.Events()) {
        if (event.kind == HostEvent::Kind::Connect && event.connNo == conn) history += 'C';
        if (event.kind == HostEvent::Kind::Break && event.name == name) history += 'B';
    }
    return history;
}

// Callbacks come in order, so once a later box's OnFind arrived, every callback queued before it
// has been made.
void DrainCallbacks(RecordingHost& host, const char* ip) {
    FakeBox marker("BOX-MARK", ip);
    const std::size_t from = host.Size();
    marker.Announce(20);
    ASSERT_TRUE(host.WaitEvent(HostEvent::Kind::Find, kWait, marker.Name(), from));
}

TEST_F(LinkTest, EachLinkThatWasUpIsReportedBrokenOnceAlsoAfterItLinkedAgain) {
    Start();
    FakeBox box("BOX-B", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);
    for (std::size_t round = 1; round <= 2; ++round) {
        while (box.NextHostPacket(0ms)) {
        }
        box.CloseLink();
        ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Break, round, kWait, box.Name())) << "round " << round;
        // Looked for again: the finds (and, below, the invite) report nothing more.
        ASSERT_TRUE(box.WaitHostPacket(kCmdFind, kWait));
        ASSERT_TRUE(box.WaitHostPacket(kCmdFind, kWait));
        EXPECT_EQ(Link().Record(conn).state, CONN_LOOKFOR);
        if (round == 2) break;
        const std::size_t from = host_.Size();
        box.Announce(20);
        ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Find, kWait, box.Name(), from));
        ASSERT_TRUE(box.AcceptInvite(kWait));
        ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 2, kWait));
    }
    DrainCallbacks(host_, "127.0.0.3");
    EXPECT_EQ(LinkHistory(host_, conn, box.Name()), "CBCB");
}

TEST_F(LinkTest, BoxThatNeverLinkedIsNeverReportedBroken) {
    Start();
    FakeBox box("BOX-N", "127.0.0.2");
    box.Announce(20);
    const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait, box.Name());
    ASSERT_TRUE(found);
    const std::uint16_t conn = found->connNo;
    ASSERT_TRUE(box.WaitHostPacket(kCmdInvite, kWait));  // the box does not follow it

    // Invited again: the cut before the invite concerns no link.
    Link().InviteConnect(conn);
    ASSERT_TRUE(box.WaitHostPacket(kCmdCut, kWait));
    // Looked for and found again, which invites it once more.
    Link().FindReq(box.Name().c_str());
    EXPECT_EQ(Link().Record(conn).state, CONN_LOOKFOR);
    ASSERT_TRUE(box.WaitHostPacket(kCmdFind, kWait));
    box.Announce(20);
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Find, 2, kWait, box.Name()));
    ASSERT_TRUE(box.WaitHostPacket(kCmdInvite, kWait));
    // And forgotten.
    Link().DelReq(box.Name().c_str());
    EXPECT_FALSE(Link().Record(conn).inUse);

    DrainCallbacks(host_, "127.0.0.3");
    EXPECT_EQ(LinkHistory(host_, conn, box.Name()), "");
}

}  // namespace
