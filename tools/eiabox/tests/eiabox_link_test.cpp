// eiabox against the real link, answered with the program's own frame code.
#include "portwire/tests/support/linkrunner.h"
#include "portwire/tests/support/recordinghost.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include "frames/framebuild.h"
#include "frames/framecodec.h"
#include "frames/frameconvert.h"
#include "frames/framereceive.h"
#include "portwire/netutil.h"
#include "portwire/udppacket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <ctime>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
// The bound for each wait on the child or the host; waits that must outlast a call use their own
// longer bounds.
constexpr auto kWait = 5000ms;

// Wants no level and drops everything, so decoding frames in the tests prints nothing.
class SilentSink : public TraceSink {
public:
    bool Wants(int) const override { return false; }
    void Levelled(int, const char*) override {}
    void Always(const char*) override {}
};

SilentSink g_sink;

// A host that answers bills the way the agent does (when told to), and keeps every frame.
class AgentHost : public RecordingHost {
public:
    // Records the frame first, so Events holds even the answered ones. It then acks only frames
    // whose source is MPE_BILL, using that bill's own layer3, cmd and decoded csn, and only while
    // answerBills is set.
    void OnRecvFrame(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) override {
        RecordingHost::OnRecvFrame(connNo, frame, length);
        const auto received = ReceiveFrame({frame, length}, g_sink);
        if (!received || received.value.layer3.srcMpe != MPE_BILL || !answerBills) return;
        const auto csn = DecodeBillCsn(received.value.bytes, ByteOrder::Host);
        Send(connNo, BuildBillAck(received.value.layer3, received.value.cmd, csn.value));
    }
    // Converts the frame to wire byte order before handing it to the link; with no attached link
    // the frame is dropped.
    void Send(std::uint16_t connNo, FrameBytes frame) {
        ConvertToNtBYTEs(frame, g_sink);
        if (LinkModule* link = AttachedLink())
            link->FrameSend(connNo, frame.data(), static_cast<std::uint16_t>(frame.size()));
    }

    // Atomic so a test can switch answering off and on while frames arrive.
    std::atomic<bool> answerBills{true};
};

// The frames from one box, converted to host order, as the agent sees them.
std::vector<ReceivedFrame> FramesFrom(const RecordingHost& host, std::uint16_t connNo, std::size_t from = 0) {
    // Starts at event index from, so a caller that noted Size() beforehand sees only later frames;
    // frames ReceiveFrame refuses are skipped.
    std::vector<ReceivedFrame> frames;
    const auto events = host.Events();
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].kind != HostEvent::Kind::Frame || events[i].connNo != connNo) continue;
        const auto received = ReceiveFrame(events[i].frame, g_sink);
        if (received) frames.push_back(received.value);
    }
    return frames;
}

class EiaboxTest : public testing::Test {
protected:
    // The link is started apart from the boxes, so a test can run boxes unlinked first and link
    // them later.
    void StartLink(const PortwireTimings& timings = FastTimings()) {
        runner_ = std::make_unique<LinkRunner>(host_, timings);
    }
    void TearDown() override {
        // The child program is ended before the link runner.
        box_.reset();
        runner_.reset();
    }
    // Starts eiabox and waits until every box it was given is ready.
    void StartBoxes(const std::vector<std::string>& args) {
        box_ = std::make_unique<ChildProcess>(EIABOX_PROGRAM, args);
        // Only arguments with a comma are box specs. Each name is the text before the first comma,
        // and each box must print "<name> ! ready"; option values such as "1.5" or a file path
        // have no comma and are skipped.
        for (const std::string& arg : args) {
            if (arg.find(',') == std::string::npos) continue;
            ASSERT_TRUE(box_->WaitLine(arg.substr(0, arg.find(',')) + " ! ready", kWait)) << box_->Output();
        }
    }

    // Finds every box and waits until count of them linked.
    void LinkAll(std::size_t count) {
        // FindReq(nullptr) starts a search for boxes. The count is over all Connect events ever
        // recorded, so later calls pass running totals, as the drop and reset test does with 2 and
        // 3.
        runner_->Link().FindReq(nullptr);
        ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, count, kWait)) << box_->Output();
    }

    // The next frame from connNo with this command, after from events.
    std::optional<ReceivedFrame> WaitFrame(std::uint16_t connNo, std::uint8_t ucCmd, std::size_t from) {
        // Polls every 10 ms, re-reading every frame after from, and returns the oldest one with
        // the command.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const ReceivedFrame& frame : FramesFrom(host_, connNo, from)) {
                if (frame.cmd.ucCmd == ucCmd) return frame;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    AgentHost host_;
    std::unique_ptr<LinkRunner> runner_;
    std::unique_ptr<ChildProcess> box_;
};

// BOX-1 has version 20 and reports a middle frame, while BOX-2 has version 19 and does not. BOX-2
// has 4 ports and the number 7, so its domain answer carries 7, and ports 0 and 3 lock with flag
// 0. Port 4 is refused with a nonzero flag, the status shows locks on exactly 0 and 3, and
// unlocking port 0 is answered and printed.
TEST_F(EiaboxTest, LinksSeveralBoxesAndAnswersQueriesAndLocks) {
    StartLink();
    StartBoxes({"BOX-1,127.0.0.2,8,20", "BOX-2,127.0.0.3,4,19,7"});
    LinkAll(2);
    EXPECT_EQ(host_.WaitEvent(HostEvent::Kind::Find, kWait, "BOX-1")->middleFrame, 1);
    EXPECT_EQ(host_.WaitEvent(HostEvent::Kind::Find, kWait, "BOX-2")->middleFrame, 0);
    const std::uint16_t conn = *host_.ConnOf("BOX-2");

    // The mark is taken before sending, so an earlier answer with the same command cannot match.
    std::size_t from = host_.Size();
    host_.Send(conn, BuildDomainNameQuery());
    const auto domain = WaitFrame(conn, CMD_DOMAIN_NAME_ANSWER, from);
    ASSERT_TRUE(domain) << box_->Output();
    const auto name = DecodeDomainName(domain->bytes, ByteOrder::Host);
    ASSERT_TRUE(name);
    EXPECT_EQ(name.value.m_nEIA_NO, 7);
    EXPECT_EQ(FieldText(name.value.m_cDomain_Name), "BOX-2");

    // The box's ports are 0 to 3: both ends lock, the next one is refused.
    for (const int port : {0, 3}) {
        from = host_.Size();
        host_.Send(conn, BuildPortLockCmd(7, static_cast<std::uint8_t>(port), true));
        const auto locked = WaitFrame(conn, CMD_PORT_LOCK_ANSWER, from);
        ASSERT_TRUE(locked) << "port " << port;
        EXPECT_EQ(DecodePortCmd(locked->bytes, ByteOrder::Host).value.m_nPortNo, port);
        EXPECT_EQ(DecodePortCmd(locked->bytes, ByteOrder::Host).value.m_nValidFlag, 0) << "port " << port;
    }

    from = host_.Size();
    host_.Send(conn, BuildPortLockCmd(7, 4, true));
    const auto refused = WaitFrame(conn, CMD_PORT_LOCK_ANSWER, from);
    ASSERT_TRUE(refused);
    EXPECT_NE(DecodePortCmd(refused->bytes, ByteOrder::Host).value.m_nValidFlag, 0);

    from = host_.Size();
    host_.Send(conn, BuildPortStatusQuery());
    const auto status = WaitFrame(conn, CMD_PORT_STATUS_REPORT, from);
    ASSERT_TRUE(status);
    const auto report = DecodePortStatus(status->bytes, ByteOrder::Host).value;
    EXPECT_EQ(report.m_nEIA_NO, 7);
    ASSERT_EQ(report.m_nPort_NUM, 4u);
    EXPECT_EQ(report.m_nValidFlag, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(report.m_nPortNo[i], i);
        EXPECT_EQ(report.m_nStatus[i], PORT_ON_HOOK);
        EXPECT_EQ(report.m_nManager[i], i == 0 || i == 3 ? PORT_LOCKED : PORT_UNLOCKED) << "port " << i;
    }

    from = host_.Size();
    host_.Send(conn, BuildPortLockCmd(7, 0, false));
    const auto unlocked = WaitFrame(conn, CMD_PORT_UNLOCK_ANSWER, from);
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(DecodePortCmd(unlocked->bytes, ByteOrder::Host).value.m_nValidFlag, 0);
    EXPECT_TRUE(box_->WaitLine("BOX-2 > unlock-answer port=0 result=0", kWait));
}

// Seconds between two 14-digit box times.
long long SecondsBetween(const char* start, const char* end) {
    // Reads YYYYMMDDhhmmss into a tm; mktime wants years since 1900 and months from 0, and
    // tm_isdst -1 lets it decide daylight time. Two times differing only in their last digits, 00
    // and 03, give 3.
    auto parse = [](const char* text) {
        std::tm t{};
        std::sscanf(text, "%4d%2d%2d%2d%2d%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec);
        t.tm_year -= 1900;
        t.tm_mon -= 1;
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    return static_cast<long long>(parse(end) - parse(start));
}

// Only frames whose source is MPE_BILL count as bills, and they are decoded in host order.
std::vector<CommFrameBill> BillsOf(const RecordingHost& host, std::uint16_t connNo) {
    std::vector<CommFrameBill> bills;
    for (const ReceivedFrame& frame : FramesFrom(host, connNo)) {
        if (frame.layer3.srcMpe == MPE_BILL) bills.push_back(DecodeBill(frame.bytes, ByteOrder::Host).value);
    }
    return bills;
}

// BOX-1, with version 20 and a 1-second interim, makes a 3-second call that must send a start, at
// least one middle and an end bill. BOX-2, with version 19, makes a 2-second call that sends only
// start and end bills.
TEST_F(EiaboxTest, CallsSendStartInterimAndEndBills) {
    StartLink();
    StartBoxes({"--interim", "1", "BOX-1,127.0.0.2,8,20", "BOX-2,127.0.0.3,8,19"});
    LinkAll(2);
    box_->Send("call BOX-1 2 13800138000 3");
    box_->Send("call BOX-2 0 01012345 2");
    ASSERT_TRUE(box_->WaitLine("BOX-1 > bill csn=", kWait));
    // These waits get 10 s because the calls themselves last 3 and 2 seconds.
    ASSERT_TRUE(box_->WaitLine("flag=1 span=3", 10s)) << box_->Output();
    ASSERT_TRUE(box_->WaitLine("flag=1 span=2", 10s)) << box_->Output();
    ASSERT_TRUE(box_->WaitLine("BOX-1 < bill-ack", kWait));
    // The program prints a bill line before the host has recorded every frame, so the test lets
    // the last ones arrive.
    std::this_thread::sleep_for(300ms);  // the last frames reach the host

    const auto middle = BillsOf(host_, *host_.ConnOf("BOX-1"));
    ASSERT_GE(middle.size(), 3u) << box_->Output();
    EXPECT_EQ(middle.front().ulTimeSpan, 0u) << "the first bill announces the call";
    EXPECT_EQ(middle.back().usValidFlag, BILL_FLAG_END);
    EXPECT_EQ(middle.back().ulTimeSpan, 3u);
    EXPECT_EQ(middle.back().ulTotalCount, 1u);
    EXPECT_EQ(middle.back().ulTotalFee, 30u);
    EXPECT_EQ(FieldText(middle.back().szCalled), "13800138000");
    EXPECT_EQ(middle.back().usPortNo, 2);
    EXPECT_EQ(FieldText(middle.back().stStartTime).size(), 14u);
    EXPECT_EQ(SecondsBetween(middle.back().stStartTime, middle.back().stEndTime), 3);
    std::set<std::uint32_t> csns;
    // The bills share one ulBillCsn but each has its own ulCsn, and every bill between the first
    // and the last must be a middle bill with a nonzero span.
    for (std::size_t i = 0; i < middle.size(); ++i) {
        csns.insert(middle[i].ulCsn);
        EXPECT_EQ(middle[i].ulBillCsn, middle.front().ulBillCsn) << "one call, one serial";
        if (i > 0 && i + 1 < middle.size()) {
            EXPECT_EQ(middle[i].usValidFlag, BILL_FLAG_MIDDLE);
            EXPECT_GT(middle[i].ulTimeSpan, 0u);
        }
    }
    EXPECT_EQ(csns.size(), middle.size()) << "every bill has its own ulCsn";

    const auto plain = BillsOf(host_, *host_.ConnOf("BOX-2"));
    ASSERT_EQ(plain.size(), 2u) << "a box of version 19 sends no interim bills\n" << box_->Output();
    EXPECT_EQ(plain[0].ulTimeSpan, 0u);
    EXPECT_EQ(plain[1].usValidFlag, BILL_FLAG_END);
    EXPECT_EQ(plain[1].ulTimeSpan, 2u);
    EXPECT_EQ(plain[1].usPortNo, 0) << "the first port bills too";
    EXPECT_EQ(FieldText(plain[1].szCaller), "200");

    // The hook changes were reported: off hook when the call began, on hook at its end.
    EXPECT_TRUE(box_->WaitLine("BOX-1 > port-status number=1 0:on 1:on 2:off", kWait));
    EXPECT_TRUE(box_->WaitLine("BOX-1 > port-status number=1 0:on 1:on 2:on", kWait));
}

// A datagram to the box's UDP port from the program's, and the box's answer if one comes in time.
std::optional<std::vector<std::uint8_t>> AskBox(const std::vector<std::uint8_t>& datagram,
                                                std::chrono::milliseconds wait) {
    int code = 0;
    int fd = OpenUdpSocket(*ParseDottedIp("127.0.0.1"), kHostUdpPort, false, false, code);
    if (fd < 0) return std::nullopt;
    sockaddr_in box{};
    box.sin_family = AF_INET;
    box.sin_addr.s_addr = *ParseDottedIp("127.0.0.2");
    box.sin_port = htons(kBoxUdpPort);
    std::optional<std::vector<std::uint8_t>> answer;
    pollfd ready{fd, POLLIN, 0};
    if (sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&box),
               sizeof(box)) == static_cast<ssize_t>(datagram.size()) &&
        poll(&ready, 1, static_cast<int>(wait.count())) == 1) {
        // The buffer is kUdpMaxDatagram long, and the answer is cut to the n bytes received.
        std::vector<std::uint8_t> bytes(kUdpMaxDatagram);
        const ssize_t n = recv(fd, bytes.data(), bytes.size(), 0);
        if (n >= 0) answer.emplace(bytes.begin(), bytes.begin() + n);
    }
    CloseSocket(fd);
    return answer;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The box's name and the numbers of its bills travel in GBK; eiabox is given and prints UTF-8.
TEST_F(EiaboxTest, NamesAndNumbersTravelAsGbkBytes) {
    // The box is queried over UDP before any link is started, then linked afterwards.
    const std::string gbkName = "\xBB\xB0\xB0\xC9\xD2\xBB\xBA\xC5";  // 话吧一号
    StartBoxes({"话吧一号,127.0.0.2,8,20"});

    // A find for the name in UTF-8 is a find for another box; the GBK name is answered with it.
    EXPECT_FALSE(AskBox(EncodeFindName("话吧一号"), 300ms)) << box_->Output();
    const auto answer = AskBox(EncodeFindName(gbkName), kWait);
    ASSERT_TRUE(answer) << box_->Output();
    const UdpDecode announcement = DecodeBoxPacket(*answer);
    ASSERT_EQ(announcement.status, UdpStatus::Ok);
    EXPECT_EQ(announcement.packet.code, kIdAnnounce);
    // The announcement payload is the marker, the GBK name, a zero byte and then the version.
    std::vector<std::uint8_t> expected{kAnnounceMarker};
    for (const char c : gbkName) expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
    expected.push_back(20);  // the version
    EXPECT_EQ(std::vector<std::uint8_t>(announcement.packet.data.begin(), announcement.packet.data.end()),
              expected);
    // The printed line shows both the box name and the searched name back in UTF-8.
    EXPECT_TRUE(box_->WaitLine("话吧一号 < find 话吧一号", kWait)) << box_->Output();

    StartLink();
    LinkAll(1);
    const std::uint16_t conn = host_.WaitEvent(HostEvent::Kind::Connect, kWait)->connNo;
    std::size_t from = host_.Size();
    host_.Send(conn, BuildDomainNameQuery());
    const auto domain = WaitFrame(conn, CMD_DOMAIN_NAME_ANSWER, from);
    ASSERT_TRUE(domain) << box_->Output();
    EXPECT_EQ(FieldText(DecodeDomainName(domain->bytes, ByteOrder::Host).value.m_cDomain_Name), gbkName);

    // A called number with a byte that is no GBK at all goes out as given, on the first port.
    box_->Send("call 话吧一号 0 138\\xFF0001 1");
    // The printed line escapes 0xFF as \xFF, while the bill carries the raw byte, as the byte
    // check below shows.
    ASSERT_TRUE(box_->WaitLine("port=0 flag=1 span=1 called=138\\xFF0001", kWait)) << box_->Output();
    // csn 2 is the end bill; the start bill took csn 1.
    ASSERT_TRUE(box_->WaitLine("话吧一号 < bill-ack csn=2", kWait)) << box_->Output();
    const auto bills = BillsOf(host_, conn);
    ASSERT_EQ(bills.size(), 2u);
    EXPECT_EQ(bills[1].usPortNo, 0);
    EXPECT_EQ(Bytes(FieldText(bills[1].szCalled)),
              (std::vector<std::uint8_t>{0x31, 0x33, 0x38, 0xFF, 0x30, 0x30, 0x30, 0x31}));
    EXPECT_EQ(FieldText(bills[1].szCaller), "100");
}

// With the host not answering and a 0.5 s retry, bill csn 1 is sent again at least twice, keeping
// its ulCsn. The second wait starts from Lines(), so it must find a new line. Once acks resume,
// 1.5 s, three retry periods, must pass with no repeat.
TEST_F(EiaboxTest, UnansweredBillIsSentAgainUntilAnswered) {
    StartLink();
    host_.answerBills = false;
    StartBoxes({"--bill-retry", "0.5", "BOX-1,127.0.0.2,8,19"});
    LinkAll(1);
    box_->Send("call BOX-1 1 123 60");
    ASSERT_TRUE(box_->WaitLine("BOX-1 > bill again csn=1", kWait)) << box_->Output();
    ASSERT_TRUE(box_->WaitLine("BOX-1 > bill again csn=1", kWait, box_->Lines())) << "and again";
    const auto repeats = BillsOf(host_, *host_.ConnOf("BOX-1"));
    ASSERT_GE(repeats.size(), 2u);
    EXPECT_EQ(repeats[0].ulCsn, repeats[1].ulCsn) << "a repeat keeps its ulCsn";

    host_.answerBills = true;
    ASSERT_TRUE(box_->WaitLine("BOX-1 < bill-ack csn=1", kWait));
    const std::size_t answered = box_->Lines();
    EXPECT_FALSE(box_->WaitLine("bill again", 1500ms, answered)) << "an answered bill is not sent again";
}

// A box with a middle frame loops keep-alives back once linked. Silencing it must make the link
// break it, and the box is then found and linked again, making two Connect events.
TEST_F(EiaboxTest, SilencedMiddleFrameBoxIsDroppedAndLinksAgain) {
    StartLink();
    StartBoxes({"BOX-1,127.0.0.2,8,20"});
    LinkAll(1);
    ASSERT_TRUE(box_->WaitLine("BOX-1 > keep-alive", kWait)) << "a linked box loops keep-alives back";
    const std::size_t from = host_.Size();
    box_->Send("silence BOX-1");
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, "BOX-1", from)) << box_->Output();
    EXPECT_TRUE(box_->WaitLine("BOX-1 < find BOX-1", kWait));
    EXPECT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 2, kWait)) << "found and linked again\n"
                                                                     << box_->Output();
}

// Drop must give a Break and then a new link; reset must give a Reset with code -1 and then a
// third link.
TEST_F(EiaboxTest, DroppedAndResetBoxesAreSeenByTheProgram) {
    StartLink();
    StartBoxes({"BOX-1,127.0.0.2,8,20"});
    LinkAll(1);
    std::size_t from = host_.Size();
    box_->Send("drop BOX-1");
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Break, kWait, "BOX-1", from));
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 2, kWait)) << box_->Output();

    from = host_.Size();
    box_->Send("reset BOX-1");
    const auto reset = host_.WaitEvent(HostEvent::Kind::Reset, kWait, "BOX-1", from);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->code, -1);
    EXPECT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 3, kWait)) << box_->Output();
}

// No link exists when the call runs, so both bills are printed as held. Once linked, they reach
// the host, and the end bill, csn 2, is acked with span 1.
TEST_F(EiaboxTest, BillsOfACallWhileUnlinkedWaitForTheLink) {
    StartBoxes({"--program", "127.0.0.1", "BOX-1,127.0.0.2,8,19"});
    box_->Send("call BOX-1 4 555 1");
    ASSERT_TRUE(box_->WaitLine("flag=1 span=1", kWait));
    EXPECT_TRUE(box_->WaitLine("(held until linked)", kWait));
    StartLink();
    runner_->Link().FindReq(nullptr);
    ASSERT_TRUE(host_.WaitCount(HostEvent::Kind::Connect, 1, kWait)) << box_->Output();
    ASSERT_TRUE(box_->WaitLine("BOX-1 < bill-ack csn=2", kWait)) << box_->Output();
    const auto bills = BillsOf(host_, *host_.ConnOf("BOX-1"));
    ASSERT_EQ(bills.size(), 2u);
    EXPECT_EQ(bills[1].ulTimeSpan, 1u);
}

// The scenario waits up to 10 s for the link, makes a 1-second call, waits 2 s and quits, so the
// program exits 0. The ack of csn 2 must already be among the collected lines, which is why the
// final wait is 0 ms.
TEST_F(EiaboxTest, ScenarioFileRunsToItsEnd) {
    StartLink();
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "scenario",
                           "# a short call once linked\n"
                           "waitlink BOX-1 10\n"
                           "call BOX-1 1 10086 1\n"
                           "wait 2\n"
                           "quit\n");
    StartBoxes({"--scenario", dir / "scenario", "BOX-1,127.0.0.2,8,19"});
    runner_->Link().FindReq(nullptr);
    const auto code = box_->WaitExit(10s);
    ASSERT_TRUE(code) << box_->Output();
    EXPECT_EQ(*code, 0) << box_->Output();
    EXPECT_TRUE(box_->WaitLine("BOX-1 < bill-ack csn=2", 0ms)) << box_->Output();
}

// No link is ever started, so waitlink fails after 0.5 s and the program exits 1. The call after
// it never runs, so no bill line appears.
TEST_F(EiaboxTest, ScenarioFailsWhenTheBoxNeverLinks) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "scenario", "waitlink BOX-1 0.5\ncall BOX-1 1 10086 1\n");
    StartBoxes({"--scenario", dir / "scenario", "BOX-1,127.0.0.2"});
    const auto code = box_->WaitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    EXPECT_TRUE(box_->WaitLine("BOX-1 did not link in time", 0ms)) << box_->Output();
    EXPECT_FALSE(box_->WaitLine("> bill", 0ms)) << "nothing after the failed wait runs";
}

}  // namespace
