// The trace viewer interface: lines to "PortwireTraceWindow", messages 1125 and 1126, and the
// portwire-trace command.
#include "portwire/tests/linktest.h"

#include "frames/commframe.h"
#include "frames/framecodec.h"
#include "portwire/windowmessage.h"
#include "testsupport/testsupport.h"

#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The test's own viewer, bound to the fixed viewer name.
class Viewer {
public:
    // Binds a datagram socket to the address for kTraceWindowName, so lines the link sends to the
    // viewer name arrive here. When another socket already holds that name the bind fails and Ok()
    // turns false, which each test checks before relying on the viewer.
    Viewer() {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const LocalAddress self = AbstractAddress(kTraceWindowName);
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&self.address), self.length) != 0) fd_ = -1;
    }
    ~Viewer() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }

    // The first line containing text, waiting for it; every line read is kept.
    std::optional<std::string> WaitLine(const std::string& text, std::chrono::milliseconds timeout = kWait) {
        // Lines read during an earlier wait are searched first. A line that arrived while the test
        // waited for something else still counts, and a later negative check also sees every line
        // read before it.
        for (const std::string& line : lines_) {
            if (line.find(text) != std::string::npos) return line;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            // A spent deadline, a poll timeout (0) or a poll error (-1) all end the wait with no
            // line. The time left is recomputed on each pass, so repeated wakeups never stretch
            // the wait beyond timeout.
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            std::uint8_t buffer[1024];
            const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            // An empty or failed receive is dropped, as is a datagram that does not decode as copy
            // data, and the loop goes back to polling with the time left.
            if (n <= 0) continue;
            const auto line = DecodeCopyData({buffer, static_cast<std::size_t>(n)});
            if (!line) continue;
            lines_.push_back(*line);
            if (line->find(text) != std::string::npos) return line;
        }
    }

    // Sends an encoded window message from the viewer's own bound socket, so the link sees it
    // coming from this process's user. The send result is not checked; tests judge delivery by the
    // lines that follow.
    void Post(const std::string& window, const WindowMessage& message) {
        const auto datagram = EncodeWindowMessage(message);
        const LocalAddress target = AbstractAddress(window);
        sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target.address),
               target.length);
    }

private:
    int fd_ = -1;
    std::vector<std::string> lines_;
};

// Layer-3 headers for frames the box sends. The bill ack built below lists the same pairs in the
// opposite order, host first.
const CommFrameLayer3 kFromBill{1, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0};
const CommFrameLayer3 kFromPortCmd{1, MPE_PORTCMD, HOST_PROCESSOR_ID, MPE_HOST, 0};

// Builds a network-order bill frame whose csn 9, bill csn 7, port 3 and flag 1 come back in the
// link's "recv billcsn:7, msgcsn:9, port:3, ..., flag:1" line checked below.
FrameBytes BillFrame() {
    CommFrameBill bill;
    bill.ulCsn = 9;
    bill.ulBillCsn = 7;
    bill.usEIA_no = 1;
    bill.usPortNo = 3;
    bill.usValidFlag = 1;
    SetFieldText(bill.szCalled, "13800138000");
    SetFieldText(bill.stStartTime, "20240101120000");
    SetFieldText(bill.stEndTime, "20240101120500");
    bill.ulTimeSpan = 300;
    return EncodeBillFrame(kFromBill, {SINGLE_COMMAND, SINGLE_COMMAND, CMD_BILL}, bill, ByteOrder::Network);
}

// Two port entries: port 1 on hook and locked, port 2 off hook and unlocked. The link prints them
// as "hook: on, lock : yes" and "hook: off, lock : no".
FrameBytes PortStatusFrame() {
    CommFramePortStatus status;
    status.m_nEIA_NO = 1;
    status.m_nPort_NUM = 2;
    status.m_nPortNo[0] = 1;
    status.m_nStatus[0] = PORT_ON_HOOK;
    status.m_nManager[0] = PORT_LOCKED;
    status.m_nPortNo[1] = 2;
    status.m_nStatus[1] = PORT_OFF_HOOK;
    status.m_nManager[1] = PORT_UNLOCKED;
    return EncodePortStatusFrame(kFromPortCmd, {SINGLE_COMMAND, SINGLE_COMMAND, CMD_PORT_STATUS_REPORT},
                                 status, ByteOrder::Network);
}

TEST_F(LinkTest, ViewerRunningAtStartGetsTheLinksLines) {
    // The viewer binds before Start, so it is already present when the link sends its first line.
    Viewer viewer;
    ASSERT_TRUE(viewer.Ok());
    Start();
    const auto loaded = viewer.WaitLine("portwire module loaded");
    ASSERT_TRUE(loaded);
    // The line must begin with a bracketed stamp of two digits, a dash, three colon-separated
    // digit pairs and three digits, followed by the text. [\s\S]* is used instead of .* so the
    // tail can include the trailing CR LF, which . does not match.
    EXPECT_TRUE(std::regex_match(*loaded,
                                 std::regex(R"(\[\d\d-\d\d:\d\d:\d\d:\d\d\d\]:portwire module loaded[\s\S]*)",
                                            std::regex::ECMAScript)))
        << *loaded;

    FakeBox box("BOX-T", "127.0.0.2");
    const std::uint16_t conn = LinkBox(box, 19);
    // The first box linked in a fresh link is given connection 0, which both lines name.
    EXPECT_TRUE(viewer.WaitLine("EIA found, mac:BOX-T, allocate conn_no:0\r\n"));
    EXPECT_TRUE(viewer.WaitLine("Connect on: eia mac is BOX-T conn_no=0\r\n"));

    ASSERT_TRUE(box.SendPacket(BillFrame()));
    EXPECT_TRUE(
        viewer.WaitLine("recv billcsn:7, msgcsn:9, port:3, called:13800138000, start:20240101120000, "
                        "end:20240101120500, flag:1, len:125\r\n"));
    ASSERT_TRUE(box.SendPacket(PortStatusFrame()));
    EXPECT_TRUE(viewer.WaitLine("port state:\r\n"));
    EXPECT_TRUE(viewer.WaitLine("port: 1 , hook: on, lock : yes\r\n"));
    EXPECT_TRUE(viewer.WaitLine("port: 2 , hook: off, lock : no\r\n"));

    // The ack's {9} equals the bill's ulCsn, and the link logs it as "ack bill msgcsn:9" when the
    // host sends it out through FrameSend.
    const FrameBytes ack =
        EncodeBillAckFrame({HOST_PROCESSOR_ID, MPE_HOST, 1, MPE_BILL, 0},
                           {SINGLE_COMMAND, SINGLE_COMMAND, CMD_BILL_ACK}, {9}, ByteOrder::Network);
    Link().FrameSend(conn, ack.data(), static_cast<std::uint16_t>(ack.size()));
    EXPECT_TRUE(viewer.WaitLine("ack bill msgcsn:9\r\n"));
}

TEST_F(LinkTest, ViewerSwitchesTheTraceAndTheBoxesTracesByMessage) {
    Start();
    FakeBox box("BOX-V", "127.0.0.2");
    LinkBox(box, 19);
    // Here the viewer binds only after Start and linking, so lines reach it only once a
    // kMsgTraceSwitch message names it.
    Viewer viewer;
    ASSERT_TRUE(viewer.Ok());
    const std::string window = Link().MessageWindowName();
    EXPECT_EQ(window, kMessageWindowName);

    viewer.Post(window, {kMsgTraceSwitch, 1, kTraceWindowName});
    ASSERT_TRUE(viewer.WaitLine("turn on k4k trace"));

    viewer.Post(window, {kMsgBoxTraceSwitch, 1, "BOX-V"});
    // The switch reaches the box as two trace packets, each with data {1, 0}, the layout that
    // EncodeTraceSwitch(true) gives.
    for (int copy = 0; copy < 2; ++copy) {
        const auto packet = box.WaitHostPacket(kCmdTrace, kWait);
        ASSERT_TRUE(packet) << "trace packet " << copy + 1;
        EXPECT_EQ(packet->data, (std::vector<std::uint8_t>{1, 0}));
    }
    EXPECT_TRUE(viewer.WaitLine("command eia trace on"));
    box.SendDatagram(EncodeBoxTrace("port 3 dial tone"));
    EXPECT_TRUE(viewer.WaitLine("port 3 dial tone"));

    // A switch-off naming a box that is not connected still logs both the not-connected line and
    // the trace-off line.
    viewer.Post(window, {kMsgBoxTraceSwitch, 0, "NOBODY"});
    EXPECT_TRUE(viewer.WaitLine("eia:NOBODY not connected\r\n"));
    EXPECT_TRUE(viewer.WaitLine("command eia trace off"));
    box.SendDatagram(EncodeBoxTrace("not forwarded"));

    viewer.Post(window, {kMsgTraceSwitch, 0, {}});
    ASSERT_TRUE(viewer.WaitLine("turn off k4k trace"));
    FakeBox later("BOX-W", "127.0.0.3");
    later.Announce(20);
    ASSERT_TRUE(host_.WaitEvent(HostEvent::Kind::Find, kWait, later.Name()));
    // The 300 ms wait covers the Find for BOX-W, which would have produced a line had the trace
    // still been on. The following check for "not forwarded" needs only 1 ms, because every line
    // read during that wait is already kept.
    EXPECT_FALSE(viewer.WaitLine("BOX-W", 300ms)) << "no lines once the viewer switched them off";
    EXPECT_FALSE(viewer.WaitLine("not forwarded", 1ms));
}

TEST_F(LinkTest, TraceCommandPrintsLinesAndSwitchesABoxsTrace) {
    Start();
    FakeBox box("BOX-C", "127.0.0.2");
    LinkBox(box, 19);  // stays linked while silent
    // The command runs on its own thread for about 1.5 s while the test plays the box. run.get()
    // blocks until the command exits and yields its exit code and output.
    auto run = std::async(std::launch::async, [] {
        return testsupport::Run(PORTWIRE_TRACE_PROGRAM, {"--box", "BOX-C", "on", "--seconds", "1.5"});
    });
    const auto on = box.WaitHostPacket(kCmdTrace, kWait);
    ASSERT_TRUE(on);
    // Byte 0 of the trace packet's data is the switch: 1 for on, 0 for off.
    EXPECT_EQ(on->data[0], 1);
    box.SendDatagram(EncodeBoxTrace("hello from the box"));
    const testsupport::RunResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("turn on k4k trace"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("command eia trace on"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("hello from the box"), std::string::npos) << result.output;
    // On its way out the viewer switches the box's trace off again.
    // The switch goes out twice; on its way out the viewer switches the box's trace off again.
    const auto onAgain = box.WaitHostPacket(kCmdTrace, kWait);
    ASSERT_TRUE(onAgain);
    EXPECT_EQ(onAgain->data[0], 1);
    const auto off = box.WaitHostPacket(kCmdTrace, kWait);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->data[0], 0);
}

// Acting as another local user: the tests below fork a child that becomes this user.
constexpr uid_t kOtherUser = 65534;

// Exit code the child gives when it cannot take on kOtherUser. The skip macro uses it to tell a
// missing privilege apart from a failing body.
constexpr int kNotOtherUser = 100;

// Starts body in a child process that is another user, and returns the child. The child is a fork
// of a process with threads: body makes system calls only, on data prepared before.
pid_t StartAsOtherUser(const std::function<int()>& body) {
    // In the child, setgroups and setgid come before setuid, because once the uid is dropped the
    // process can no longer change its groups. _exit skips the atexit handlers and stdio buffers
    // that the fork copied from the parent.
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) {
            _exit(kNotOtherUser);
        }
        _exit(body());
    }
    return pid;
}

// The child's exit code; -1 when it did not end normally.
int Finish(pid_t pid) {
    int status = 0;
    // A failed fork (pid -1) or a failed wait also gives -1, so callers comparing the result with
    // 0 or kNotOtherUser treat it as a failure.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only real root can become another user (in a user namespace of an ordinary user, root inside
// has no other user to become).
#define SKIP_UNLESS_OTHER_USER_POSSIBLE()                            \
    if (Finish(StartAsOtherUser([] { return 0; })) == kNotOtherUser) \
    GTEST_SKIP() << "acting as another local user needs root"

// Returns 0 or 1 so it can serve directly as the child's exit code. The sending socket is unbound
// and is opened by the calling process, under that process's user.
int SendDatagram(const LocalAddress& to, const std::vector<std::uint8_t>& bytes) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool sent = fd >= 0 && sendto(fd, bytes.data(), bytes.size(), 0,
                                        reinterpret_cast<const sockaddr*>(&to.address), to.length) >= 0;
    if (fd >= 0) close(fd);
    return sent ? 0 : 1;
}

TEST_F(LinkTest, WindowMessagesFromAnotherUserAreRefused) {
    SKIP_UNLESS_OTHER_USER_POSSIBLE();
    Start();
    FakeBox box("BOX-V", "127.0.0.2");
    LinkBox(box, 19);
    Viewer viewer;
    ASSERT_TRUE(viewer.Ok());
    const std::string window = Link().MessageWindowName();
    const LocalAddress windowAddress = AbstractAddress(window);

    const auto traceOn = EncodeWindowMessage({kMsgTraceSwitch, 1, kTraceWindowName});
    // The child exits 0 only when its datagram was sent, so the negative check that follows means
    // the link ignored the message, not that it never received it.
    ASSERT_EQ(Finish(StartAsOtherUser([&] { return SendDatagram(windowAddress, traceOn); })), 0);
    EXPECT_FALSE(viewer.WaitLine("turn on k4k trace", 300ms)) << "another user switched the trace on";
    // This user switches the trace on before the refused box-trace message is sent, because the
    // refusal line can only reach the viewer once tracing is on.
    viewer.Post(window, {kMsgTraceSwitch, 1, kTraceWindowName});
    ASSERT_TRUE(viewer.WaitLine("turn on k4k trace")) << "this user's message is taken";

    const auto boxTraceOn = EncodeWindowMessage({kMsgBoxTraceSwitch, 1, box.Name()});
    ASSERT_EQ(Finish(StartAsOtherUser([&] { return SendDatagram(windowAddress, boxTraceOn); })), 0);
    EXPECT_TRUE(viewer.WaitLine("window message 1126 from uid 65534 refused\r\n"));
    EXPECT_FALSE(box.WaitHostPacket(kCmdTrace, 300ms)) << "another user switched the box's trace on";
}

TEST_F(LinkTest, TraceLinesGoToNoViewerOfAnotherUser) {
    SKIP_UNLESS_OTHER_USER_POSSIBLE();
    // Another user holds the viewer's name and counts what reaches it until told to stop.
    int control[2] = {-1, -1};
    int report[2] = {-1, -1};
    ASSERT_EQ(pipe2(control, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const LocalAddress name = AbstractAddress(kTraceWindowName);
    const pid_t impostor = StartAsOtherUser([&] {
        // The child closes its own copy of the write end, so the parent's later close is the last
        // one and poll sees a hangup on control[0].
        close(control[1]);
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&name.address), name.length) != 0) return 2;
        if (write(report[1], "r", 1) != 1) return 3;
        std::uint8_t received = 0;
        std::uint8_t buffer[1024];
        for (;;) {
            pollfd ready[2] = {{fd, POLLIN, 0}, {control[0], POLLIN, 0}};
            // Any event on the control pipe, a 20 s poll timeout or a poll error ends the count.
            // The count stops at 255 so the one-byte report cannot wrap.
            if (poll(ready, 2, 20000) <= 0 || ready[1].revents != 0) break;
            if (recv(fd, buffer, sizeof(buffer), 0) > 0 && received < 255) ++received;
        }
        return write(report[1], &received, 1) == 1 ? 0 : 4;
    });
    ASSERT_GT(impostor, 0);
    // The parent keeps only the write end of control and the read end of report. With report[1]
    // closed here, a read returns 0 instead of blocking if the child dies without writing.
    close(control[0]);
    close(report[1]);
    char ready = 0;
    // The ready byte is written only after the bind succeeds, so Start below runs with the name
    // already held by the other user.
    ASSERT_EQ(read(report[0], &ready, 1), 1) << "the other user's viewer did not start";

    Start();  // finds a viewer under the name, owned by the other user
    const auto traceOn = EncodeWindowMessage({kMsgTraceSwitch, 1, kTraceWindowName});
    ASSERT_EQ(SendDatagram(AbstractAddress(Link().MessageWindowName()), traceOn), 0);
    FakeBox box("BOX-P", "127.0.0.2");
    LinkBox(box, 19);  // lines enough, long after the message was handled

    close(control[1]);
    // Starts at 0xFF so that a failed read cannot pass for a count of zero.
    std::uint8_t received = 0xFF;
    EXPECT_EQ(read(report[0], &received, 1), 1);
    close(report[0]);
    EXPECT_EQ(Finish(impostor), 0);
    EXPECT_EQ(received, 0) << "trace lines reached another user's socket";

    // The name free again, this user's viewer gets the lines.
    Viewer viewer;
    // Once the child has ended, its socket is closed, so the name can be bound again here.
    ASSERT_TRUE(viewer.Ok());
    viewer.Post(Link().MessageWindowName(), {kMsgTraceSwitch, 1, kTraceWindowName});
    EXPECT_TRUE(viewer.WaitLine("turn on k4k trace"));
}

TEST_F(LinkTest, TraceCommandPrintsOnlyItsOwnUsersLines) {
    SKIP_UNLESS_OTHER_USER_POSSIBLE();
    Start();
    FakeBox box("BOX-C", "127.0.0.2");
    LinkBox(box, 19);
    auto run = std::async(std::launch::async, [] {
        return testsupport::Run(PORTWIRE_TRACE_PROGRAM, {"--box", "BOX-C", "on", "--seconds", "1.5"});
    });
    // The trace packet shows the command has started and holds the viewer name, so the datagrams
    // below go to it.
    ASSERT_TRUE(box.WaitHostPacket(kCmdTrace, kWait)) << "the command did not start";
    const LocalAddress viewer = AbstractAddress(kTraceWindowName);
    // Both datagrams use the copy-data layout of the link's own lines, so only the sending user
    // sets them apart.
    const auto forged = EncodeCopyData("forged by another user");
    EXPECT_EQ(Finish(StartAsOtherUser([&] { return SendDatagram(viewer, forged); })), 0);
    EXPECT_EQ(SendDatagram(viewer, EncodeCopyData("sent by this user")), 0);
    const testsupport::RunResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("sent by this user"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("forged by another user"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("ignoring lines from another user (uid 65534)"), std::string::npos)
        << result.output;
}

}  // namespace
