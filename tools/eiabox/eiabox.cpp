// The stand-in box's UDP packets, its TCP link and the frames it answers.
#include "tools/eiabox/eiabox.h"

#include "frames/framecodec.h"
#include "portwire/netutil.h"
#include "portwire/streamenvelope.h"
#include "tools/eiabox/gbktext.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Formats an address and port as ADDRESS:PORT for log lines; the port is a host-order number.
std::string Endpoint(std::uint32_t ip, std::uint16_t port) {
    return IpText(ip) + ":" + std::to_string(port);
}

// Any code other than online or offline is logged as fault.
const char* StateText(std::uint8_t code) {
    switch (code) {
        case CMD_EIA_ONLINE:
            return "online";
        case CMD_EIA_OFFLINE:
            return "offline";
        default:
            return "fault";
    }
}

}  // namespace

// Every port starts on hook and unlocked, indexed from 0 to ports - 1.
EiaBox::EiaBox(const BoxSpec& spec, const BoxTimings& timings, BoxOutput& out)
    : spec_(spec),
      timings_(timings),
      out_(out),
      hook_(static_cast<std::size_t>(spec.ports), PORT_ON_HOOK),
      lock_(static_cast<std::size_t>(spec.ports), PORT_UNLOCKED) {}

EiaBox::~EiaBox() {
    CloseSocket(link_);
    CloseSocket(udp_);
}

// Only the UDP socket is opened here; the TCP link is made later by Connect, when an invite
// arrives.
bool EiaBox::Open(std::string& error) {
    int code = 0;
    udp_ = OpenUdpSocket(spec_.ip, kBoxUdpPort, false, true, code);
    if (udp_ < 0) {
        error = spec_.name + ": cannot use " + Endpoint(spec_.ip, kBoxUdpPort) + ": " + std::strerror(code);
        return false;
    }
    return true;
}

// Prints "none" for a missing version and for an empty domain name.
void EiaBox::SayReady() {
    Say('!', "ready at " + IpText(spec_.ip) + ": " + std::to_string(spec_.ports) + " ports, version " +
                 (spec_.version ? std::to_string(*spec_.version) : std::string("none")) + ", number " +
                 std::to_string(spec_.number) + ", domain name " +
                 (spec_.domain.empty() ? "none" : spec_.domain));
}

// Reads one datagram per call. MSG_DONTWAIT means a wake-up with nothing to read returns at once,
// and a failed or empty read is dropped without a log line.
void EiaBox::OnUdpReadable() {
    std::uint8_t buffer[kUdpMaxDatagram];
    sockaddr_in sender{};
    socklen_t length = sizeof(sender);
    const ssize_t n =
        recvfrom(udp_, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
    if (n <= 0) return;
    const UdpDecode decoded = DecodeHostPacket({buffer, static_cast<std::size_t>(n)});
    if (decoded.status != UdpStatus::Ok) {
        Say('<', "udp packet not understood from " + IpText(sender.sin_addr.s_addr));
        return;
    }
    OnHostPacket(decoded.packet, sender.sin_addr.s_addr);
}

// Finds and invites record where the program is, so later commands sent through ToProgram have an
// address. A cut is logged even when there is no link to close. A trace switch that fails to
// decode is dropped without a log line.
void EiaBox::OnHostPacket(const UdpPacket& packet, std::uint32_t senderIp) {
    switch (packet.code) {
        case kCmdFind: {
            const std::string wanted = GbkToUtf8(DecodeFindName(packet.data));
            // The name arrives in GBK and is converted before it is compared with spec_.name. An
            // empty name is a find for every box.
            if (!wanted.empty() && wanted != spec_.name) return;  // a find for another box
            Say('<', wanted.empty() ? "find all" : "find " + wanted);
            program_ = senderIp;
            SendUdp(senderIp, EncodeAnnouncement(spec_.gbkName, spec_.version));
            Say('>', spec_.version ? "announce version=" + std::to_string(*spec_.version) : "announce");
            break;
        }
        case kCmdInvite: {
            const auto invite = DecodeInvite(packet.data);
            if (!invite) {
                Say('<', "invite not understood");
                return;
            }
            Say('<', "invite " + Endpoint(invite->hostIpNetworkOrder, invite->tcpPort));
            // The program's address is taken from the invite's contents, not from the UDP sender.
            program_ = invite->hostIpNetworkOrder;
            Connect(invite->hostIpNetworkOrder, invite->tcpPort);
            break;
        }
        case kCmdCut:
            Say('<', "cut");
            if (Linked()) CloseLink("cut by the program");
            break;
        case kCmdTrace: {
            const auto on = DecodeTraceSwitch(packet.data);
            if (!on) return;
            traceOn_ = *on;
            Say('<', traceOn_ ? "trace on" : "trace off");
            break;
        }
        default:
            Say('<', "udp command " + std::to_string(packet.code) + " not understood");
            break;
    }
}

// Any existing link is replaced first. The socket is bound to the box's own address with port 0,
// so the kernel picks the local port. The connect is non-blocking, but the poll below holds the
// caller for up to connectLimit milliseconds.
void EiaBox::Connect(std::uint32_t ip, std::uint16_t port) {
    if (Linked()) CloseLink("replaced by a new invite");
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = spec_.ip;  // the program accepts a box by the address it links from
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = ip;
    target.sin_port = htons(port);
    int error = 0;
    // If socket() itself failed, errno comes from that call.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0) {
        error = errno;
    } else if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd ready{fd, POLLOUT, 0};
            socklen_t length = sizeof(error);
            // A poll timeout and a poll failure are both reported as ETIMEDOUT.
            if (poll(&ready, 1, static_cast<int>(timings_.connectLimit.count())) <= 0) {
                error = ETIMEDOUT;
            } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
    }
    if (error != 0) {
        if (fd >= 0) close(fd);
        Say('!', "link to " + Endpoint(ip, port) + " failed: " + std::strerror(error));
        return;
    }
    // A box sends each frame whole as it comes; without this a frame the program does not answer
    // (a port status report) would hold back the next bill until the program's delayed ACK, 40 ms.
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    link_ = fd;
    // Clearing held_ keeps leftover bytes from an old link from being read as the start of the new
    // stream.
    held_.clear();
    Say('!', "linked to " + Endpoint(ip, port));
    // FlushBills is called right after linking, so bills waiting in pending_ get a chance to go
    // out without waiting for a timer.
    FlushBills(Clock::now());
}

// Only the socket and the partly read bytes are dropped. pending_, calls_ and the port states are
// left untouched.
void EiaBox::CloseLink(const std::string& why) {
    CloseSocket(link_);
    held_.clear();
    Say('!', "link closed: " + why);
}

void EiaBox::Drop() {
    if (Linked()) CloseLink("dropped by the box");
}

// An empty payload is sent as a bare envelope, which is how keep-alives go out. A payload too big
// for kMaxPacket makes EncodeEnvelope return 0, which is reported as EMSGSIZE. Every failure
// closes the link, so a false return always means the link is gone.
bool EiaBox::SendPacket(std::span<const std::uint8_t> payload) {
    if (!Linked()) return false;
    std::uint8_t packet[kMaxPacket];
    const std::size_t size = EncodeEnvelope(payload, packet);
    const int error =
        size > 0 ? SendAll(link_, {packet, size}, 5, std::chrono::milliseconds(1000)) : EMSGSIZE;
    if (error != 0) {
        CloseLink(std::string("send failed: ") + std::strerror(error));
        return false;
    }
    return true;
}

// A failed send is only logged, so ToProgram and its callers still report success.
void EiaBox::SendUdp(std::uint32_t ip, const std::vector<std::uint8_t>& datagram) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = ip;
    target.sin_port = htons(kHostUdpPort);
    if (sendto(udp_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&target), sizeof(target)) < 0) {
        Say('!', "udp send to " + IpText(ip) + " failed: " + std::strerror(errno));
    }
}

// program_ is set by a find, an invite or SetProgram.
bool EiaBox::ToProgram(const std::vector<std::uint8_t>& datagram, std::string& error) {
    if (!program_) {
        error = "no program heard yet (give --program)";
        return false;
    }
    SendUdp(*program_, datagram);
    return true;
}

// program_ is checked before anything else, so a refused reset changes nothing. A reset clears
// silence and trace and closes the link, but leaves calls, bills, hook and lock states as they
// were.
bool EiaBox::ResetSelf(std::string& error) {
    if (!program_) {
        error = "no program heard yet (give --program)";
        return false;
    }
    if (Linked()) CloseLink("the box resets");
    silenced_ = false;
    traceOn_ = false;
    SendUdp(*program_, EncodeBoxName(kIdBoxReset, spec_.gbkName));
    Say('>', "reset");
    return true;
}

bool EiaBox::AskResetLink(std::string& error) {
    if (!ToProgram(EncodeBoxName(kIdResetLink, spec_.gbkName), error)) return false;
    Say('>', "reset-link");
    return true;
}

bool EiaBox::Announce(std::string& error) {
    if (!ToProgram(EncodeAnnouncement(spec_.gbkName, spec_.version), error)) return false;
    Say('>', spec_.version ? "announce version=" + std::to_string(*spec_.version) : "announce");
    return true;
}

// Needs the trace switched on by the program's kCmdTrace packet, and text that converts to GBK.
bool EiaBox::SendTrace(const std::string& text, std::string& error) {
    if (!traceOn_) {
        error = "the program has not switched this box's trace on";
        return false;
    }
    const auto gbk = Utf8ToGbk(text);
    if (!gbk) {
        error = "a trace text is UTF-8 text that GBK can carry";
        return false;
    }
    if (!ToProgram(EncodeBoxTrace(*gbk), error)) return false;
    Say('>', "trace-text " + text);
    return true;
}

// This only decides whether OnLinkReadable echoes keep-alives. The link stays open, and all other
// frames are still answered.
void EiaBox::Silence(bool on) {
    silenced_ = on;
    Say('!', on ? "silent: keep-alives go unanswered" : "answering keep-alives again");
}

// Appends one read of up to 4096 bytes to held_, then cuts off as many whole envelopes as it
// holds. For example, with one and a half packets buffered, the first is handled and the half
// stays in held_ for the next read. The loop re-checks Linked() because answering a frame can
// close the link, and clear held_, through SendPacket.
void EiaBox::OnLinkReadable() {
    std::uint8_t buffer[4096];
    const ssize_t n = recv(link_, buffer, sizeof(buffer), MSG_DONTWAIT);
    // A read of 0 means the program closed the link. EAGAIN, EWOULDBLOCK and EINTR are not errors
    // and return below without touching held_.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        CloseLink(n == 0 ? "closed by the program" : std::string("receive failed: ") + std::strerror(errno));
        return;
    }
    if (n < 0) return;
    held_.insert(held_.end(), buffer, buffer + n);
    std::size_t offset = 0;
    while (Linked()) {
        const EnvelopeParse packet = ParseEnvelope({held_.data() + offset, held_.size() - offset});
        if (packet.status == EnvelopeStatus::Incomplete) break;
        if (packet.status == EnvelopeStatus::Bad) {
            CloseLink("the program's stream lost its sync head");
            return;
        }
        // payload points into held_, so it must not be used after held_ changes.
        const std::span<const std::uint8_t> payload(held_.data() + offset + kEnvelopeSize,
                                                    packet.payloadLength);
        offset += packet.consumed;
        if (payload.empty()) {
            Say('<', "keep-alive");
            // The keep-alive is echoed only if the box is not silenced and the echo was sent
            // successfully.
            if (!silenced_ && SendPacket({})) Say('>', "keep-alive");
        } else {
            HandleFrame(payload);
        }
    }
    // When the link was closed mid-loop, CloseLink has already emptied held_, so the erase is
    // skipped.
    if (Linked()) held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Frames are decoded in network byte order. A bill answer is routed by module MPE_BILL plus
// CMD_BILL_ACK, any frame for MPE_PORTCMD goes to AnswerPortCommand, and everything else is logged
// as not understood.
void EiaBox::HandleFrame(std::span<const std::uint8_t> frame) {
    const auto head = DecodeLayer3(frame, ByteOrder::Network);
    const auto cmd = DecodeCmd(frame);
    if (!head || !cmd) {
        Say('<', "frame of " + std::to_string(frame.size()) + " bytes not understood");
        return;
    }
    if (head.value.dstMpe == MPE_BILL && cmd.value.ucCmd == CMD_BILL_ACK) {
        const auto ack = DecodeBillAck(frame, ByteOrder::Network);
        if (!ack) {
            Say('<', "bill answer too short");
            return;
        }
        Say('<', "bill-ack csn=" + std::to_string(ack.value.ulCsn));
        // The answer names the bill by its own ulCsn, the number that was assigned to it from
        // nextCsn_.
        AcknowledgeBill(ack.value.ulCsn);
        return;
    }
    if (head.value.dstMpe == MPE_PORTCMD) {
        AnswerPortCommand(cmd.value, frame);
        return;
    }
    char text[96];
    // snprintf cuts the text to fit the 96-byte buffer.
    std::snprintf(text, sizeof(text), "frame for module %u command 0x%02x (%zu bytes) not understood",
                  head.value.dstMpe, cmd.value.ucCmd, frame.size());
    Say('<', text);
}

// The header used for every frame this box sends on the port-command module, carrying the box's
// number.
CommFrameLayer3 EiaBox::PortHead() const {
    return {spec_.number, MPE_PORTCMD, HOST_PROCESSOR_ID, MPE_HOST, 0};
}

// Each answer copies the query's ucCmdCsn and ucBoardType. A lock or unlock for a port at or
// beyond spec_.ports leaves lock_ unchanged and answers with m_nValidFlag 1. For example, on a
// 16-port box a lock of port 20 gets result=1.
void EiaBox::AnswerPortCommand(const CommFrameCmd& cmd, std::span<const std::uint8_t> frame) {
    switch (cmd.ucCmd) {
        case CMD_DOMAIN_NAME_QUERY: {
            Say('<', "domain-name query");
            CommFrameDomainName body;
            body.m_nEIA_NO = spec_.number;
            SetFieldText(body.m_cDomain_Name, spec_.gbkDomain);
            const CommFrameCmd answer{cmd.ucCmdCsn, cmd.ucBoardType, CMD_DOMAIN_NAME_ANSWER};
            if (SendPacket(EncodeDomainNameFrame(PortHead(), answer, body, ByteOrder::Network))) {
                // The log shows the UTF-8 domain, while the frame carries the GBK form.
                Say('>', "domain-name number=" + std::to_string(spec_.number) + " name=" + spec_.domain);
            }
            break;
        }
        case CMD_PORT_STATUS_QUERY:
            Say('<', "port-status query");
            ReportPortStatus();
            break;
        case CMD_PORT_UNLOCK:
        case CMD_PORT_LOCK: {
            const bool lock = cmd.ucCmd == CMD_PORT_LOCK;
            const auto command = DecodePortCmd(frame, ByteOrder::Network);
            if (!command) {
                Say('<', std::string(lock ? "lock" : "unlock") + " command too short");
                return;
            }
            const int port = command.value.m_nPortNo;
            Say('<', std::string(lock ? "lock" : "unlock") + " port=" + std::to_string(port));
            const bool known = port < spec_.ports;
            if (known) lock_[static_cast<std::size_t>(port)] = lock ? PORT_LOCKED : PORT_UNLOCKED;
            CommFramePortCmd body;
            body.m_nEIA_NO = spec_.number;
            body.m_nPortNo = command.value.m_nPortNo;
            body.m_nValidFlag = known ? 0 : 1;
            const CommFrameCmd answer{cmd.ucCmdCsn, cmd.ucBoardType,
                                      lock ? CMD_PORT_LOCK_ANSWER : CMD_PORT_UNLOCK_ANSWER};
            if (SendPacket(EncodePortCmdFrame(PortHead(), answer, body, ByteOrder::Network))) {
                Say('>', std::string(lock ? "lock-answer" : "unlock-answer") + " port=" +
                             std::to_string(port) + " result=" + std::to_string(body.m_nValidFlag));
            }
            break;
        }
        default: {
            char text[64];
            std::snprintf(text, sizeof(text), "port command 0x%02x not understood", cmd.ucCmd);
            Say('<', text);
            break;
        }
    }
}

// Sent unprompted, so both command numbers are SINGLE_COMMAND. Each port's entry carries its
// index, its hook state and its lock state. A two-port box whose port 1 is off hook and locked
// logs "0:on 1:off:locked". The line is logged only if the frame was sent.
void EiaBox::ReportPortStatus() {
    CommFramePortStatus body;
    body.m_nEIA_NO = spec_.number;
    body.m_nPort_NUM = static_cast<std::uint32_t>(spec_.ports);
    body.m_nValidFlag = 0;
    std::string text = "port-status number=" + std::to_string(spec_.number);
    for (int i = 0; i < spec_.ports; ++i) {
        body.m_nPortNo[i] = static_cast<std::uint8_t>(i);
        body.m_nStatus[i] = hook_[static_cast<std::size_t>(i)];
        body.m_nManager[i] = lock_[static_cast<std::size_t>(i)];
        text += " " + std::to_string(i) + ":" + (body.m_nStatus[i] == PORT_OFF_HOOK ? "off" : "on") +
                (body.m_nManager[i] == PORT_LOCKED ? ":locked" : "");
    }
    const CommFrameCmd cmd{SINGLE_COMMAND, SINGLE_COMMAND, CMD_PORT_STATUS_REPORT};
    if (SendPacket(EncodePortStatusFrame(PortHead(), cmd, body, ByteOrder::Network))) Say('>', text);
}

// A header-only frame whose command byte is the state code, logged only when the send succeeds.
void EiaBox::ReportState(std::uint8_t code) {
    const CommFrameCmd cmd{SINGLE_COMMAND, SINGLE_COMMAND, code};
    if (SendPacket(EncodeFrame(PortHead(), cmd, ByteOrder::Network)))
        Say('>', std::string("state ") + StateText(code));
}
