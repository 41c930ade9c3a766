// The connection records: announcements, resets from the box, invites, DelReq, exhaustion.
#include "portwire/tests/linktest.h"

#include <string>

namespace {

// One announcement case: the name the box sends, the version byte it announces (none when empty),
// and the middle-frame value that both the Find event and the record must show.
struct VersionCase {
    const char* name;
    std::optional<std::uint8_t> version;
    std::uint8_t middleFrame;
};

class AnnouncementTest : public LinkTest, public testing::WithParamInterface<VersionCase> {};

// Auto-invite is off, so the record stays in CONN_FOUND after the Find event and is not moved on
// to an invite.
TEST_P(AnnouncementTest, VersionDecidesMiddleFrames) {
    Start();
    host_.SetAutoInvite(false);
    FakeBox box(GetParam().name, "127.0.0.2");
    box.Announce(GetParam().version);
    const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, GetParam().name);
    EXPECT_EQ(found->middleFrame, GetParam().middleFrame);
    const auto record = Link().Record(found->connNo);
    EXPECT_EQ(record.state, CONN_FOUND);
    EXPECT_EQ(record.middleFrame, GetParam().middleFrame);
    EXPECT_EQ(record.name, GetParam().name);
}

// Versions 20 and 255 give middle frame 1, while version 19 or no version gives 0. The
// 18-character name gives 0 even with version 20. Test names are built from the case index, Case0
// to Case4.
INSTANTIATE_TEST_SUITE_P(Versions, AnnouncementTest,
                         testing::Values(VersionCase{"00-0A-0B-0C-0D-0E", 20, 1},   // 17 characters
                                         VersionCase{"00-0A-0B-0C-0D-0EX", 20, 0},  // 18: no version
                                         VersionCase{"BOX-19", 19, 0},
                                         VersionCase{"BOX-NONE", std::nullopt, 0},
                                         VersionCase{"BOX-255", 255, 1}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(LinkTest, BoxThatResetsItselfIsReportedToTheHost) {
    Start();
    FakeBox box("BOX-Z", "127.0.0.2");
    // LinkBox returns the record number of a box that is already linked, so the reset datagram
    // arrives while the TCP link is live.
    const std::uint16_t conn = LinkBox(box);
    box.SendDatagram(EncodeBoxName(kIdBoxReset, box.Name()));
    const auto reset = host_.WaitEvent(HostEvent::Kind::Reset, kWait);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->name, box.Name());
    // The host learns of the box's own reset with code -1.
    EXPECT_EQ(reset->code, -1);
    EXPECT_EQ(Link().Record(conn).state, CONN_LINKED) << "the report alone leaves the link as it is";
}

TEST_F(LinkTest, BoxAskingForAResetLinkIsLookedForAgain) {
    Start();
    FakeBox box("BOX-Y", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);
    // Events before this index belong to the linking. The waits below start here, so an earlier
    // break cannot satisfy them.
    const std::size_t linked = host_.Size();
    box.SendDatagram(EncodeBoxName(kIdResetLink, box.Name()));
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, box.Name(), linked));
    EXPECT_TRUE(box.WaitPeerClose(kWait));
    EXPECT_EQ(Link().Record(conn).state, CONN_LOOKFOR);
    // After the break the record goes back to looking for the box, and a find for it goes out over
    // UDP.
    EXPECT_TRUE(box.WaitHostPacket(kCmdFind, kWait));
}

TEST_F(LinkTest, InviteOfALinkedBoxCutsItFirst) {
    Start();
    FakeBox box("BOX-I", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);
    const std::size_t linked = host_.Size();
    // Inviting a record that is already linked closes its TCP link first. The box then sees two
    // cut packets followed by the invite.
    Link().InviteConnect(conn);
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, box.Name(), linked));
    EXPECT_TRUE(box.WaitPeerClose(kWait));
    const auto first = box.NextHostPacket(kWait);
    const auto second = box.NextHostPacket(kWait);
    const auto third = box.NextHostPacket(kWait);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->cmd, kCmdCut);
    EXPECT_EQ(second->cmd, kCmdCut);
    EXPECT_EQ(third->cmd, kCmdInvite);
    EXPECT_EQ(Link().Record(conn).state, CONN_INVITE);
    const auto data = DecodeInvite(third->data);
    // The box follows the address and port carried by the invite. A second Connect event (the
    // first came from LinkBox) shows the record linked again.
    ASSERT_TRUE(data && box.Connect(data->hostIpNetworkOrder, data->tcpPort));
    EXPECT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 2, kWait));
}

TEST_F(LinkTest, InviteForANumberWithoutARecordDoesNothing) {
    Start();
    // No box has announced, so none of these numbers has a record. 64 is one past the last of the
    // 64 records, and 65535 is the top of the range.
    Link().InviteConnect(5);
    Link().InviteConnect(64);
    Link().InviteConnect(65535);
    EXPECT_FALSE(host_.WaitEvent(HostEvent::Kind::Break, 200ms));
}

TEST_F(LinkTest, DelReqClosesTheRecord) {
    Start();
    FakeBox box("BOX-D", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box);
    const std::size_t linked = host_.Size();
    // An unknown name changes nothing. The count below finds exactly one break, the one for the
    // real box.
    Link().DelReq("NOBODY");
    Link().DelReq(box.Name().c_str());
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, box.Name(), linked));
    EXPECT_EQ(host_.Count(HostEvent::Kind::Break, {}, linked), 1u);
    EXPECT_TRUE(box.WaitPeerClose(kWait));
    EXPECT_TRUE(box.WaitHostPacket(kCmdCut, kWait));
    EXPECT_TRUE(box.WaitHostPacket(kCmdCut, kWait));
    const auto record = Link().Record(conn);
    // Closing the record also frees it: it is no longer in use, its name is emptied and its box
    // address is zeroed.
    EXPECT_FALSE(record.inUse);
    EXPECT_EQ(record.name, "");
    EXPECT_EQ(record.boxIp, 0u);
}

TEST_F(LinkTest, SixtyFourRecordsAreExhausted) {
    // With the 100 ms tick of FastTimings, the 600 ticks below keep found records for 60 s.
    PortwireTimings timings = FastTimings();
    timings.foundTimeoutTicks = 600;  // nobody invites these boxes; keep them for the whole test
    Start(timings);
    host_.SetAutoInvite(false);
    FakeBox sender("unused", "127.0.0.2");
    auto name = [](int i) { return "BOX" + std::to_string(100 + i); };
    // Every announcement comes from one socket and address, and only the names BOX100 to BOX163
    // differ, so each takes a record of its own.
    for (int i = 0; i < 64; ++i) sender.SendDatagram(EncodeAnnouncement(name(i), 20));
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Find, 64, kWait));
    // The 64 boxes fill record numbers 0 to 63.
    for (int n = 0; n < 64; ++n) EXPECT_TRUE(Link().Record(static_cast<std::uint16_t>(n)).inUse);

    sender.SendDatagram(EncodeAnnouncement(name(64), 20));
    EXPECT_FALSE(host_.WaitEvent(HostEvent::Kind::Find, 300ms, name(64))) << "no 65th record";

    // A freed record serves the next box.
    const std::uint16_t freed = *host_.ConnOf(name(7));
    // Frees the record of BOX107, whose number was taken from its Find event. The repeated
    // announcement of BOX164 must then land in that same record.
    Link().DelReq(name(7).c_str());
    sender.SendDatagram(EncodeAnnouncement(name(64), 20));
    const auto found = host_.WaitEvent(HostEvent::Kind::Find, kWait, name(64));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->connNo, freed);
}

}  // namespace
