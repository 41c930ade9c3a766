// UDP packets of PortwireLink (finds, invites, the boxes' announcements) and the message window.
#include "portwire/portwirelink.h"

#include "portwire/netutil.h"
#include "portwire/udppacket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
// Caps the messages handled in one call, so a flood of window messages cannot hold the loop away
// from the sockets; the rest wait for a later pass.
constexpr int kMaxWindowMessagesPerPass = 64;
}

// Takes one datagram per call, with mutex_ held, after poll found the UDP socket readable. Packets
// with the wrong magic or shorter than their length are traced and dropped before dispatch, and
// packets with no data are ignored.
void PortwireLink::ReceiveUdpLocked() {
    sockaddr_in sender{};
    socklen_t length = sizeof(sender);
    const ssize_t n = recvfrom(udpSocket_, udpBuffer_.data(), udpBuffer_.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&sender), &length);
    // An error, no datagram waiting, or an empty datagram is dropped without a trace.
    if (n <= 0) return;
    const std::span<const std::uint8_t> datagram(udpBuffer_.data(), static_cast<std::size_t>(n));
    const UdpDecode decoded = DecodeBoxPacket(datagram);
    if (decoded.status == UdpStatus::WrongMagic) {
        trace_.Line("Eia id not match,Id:%s\r\n", MagicText(datagram).c_str());
        return;
    }
    if (decoded.status != UdpStatus::Ok) {
        trace_.Line("udp packet shorter than its length, dropped, length:%d\r\n", static_cast<int>(n));
        return;
    }
    const UdpPacket& packet = decoded.packet;
    trace_.Line("udp command in, id:%d length:%d\r\n", packet.code, static_cast<int>(packet.data.size()));
    if (packet.data.empty()) return;
    switch (packet.code) {
        case kIdAnnounce:
            HandleAnnouncementLocked(packet.data, sender.sin_addr.s_addr);
            break;
        // The box asks for its link to be reset. An unknown name is ignored; a known one is cut
        // (with OnBreak if its link was up) and looked for again.
        case kIdResetLink: {
            const std::string name = DecodeBoxName(packet.data);
            trace_.Line("EIA alive ack, MAC:%s\r\n", name.c_str());
            const int connNo = FindByNameLocked(name.c_str());
            if (connNo >= 0) {
                trace_.Line("EIA reset conn, conn_no:%d\r\n", connNo);
                ResetLocked(connNo);
            }
            break;
        }
        case kIdBoxReset: {
            const std::string name = DecodeBoxName(packet.data);
            trace_.Line("EIA reset, MAC:%s\r\n", name.c_str());
            // The host hears OnReset whether or not a record has this name. DeliverPending passes
            // only the name and -1, so the 0 here is not used.
            QueueLocked({PendingCall::Kind::Reset, 0, 0, name, {}});
            break;
        }
        case kIdBoxTrace:
            trace_.BoxText(DecodeBoxTrace(packet.data));
            break;
        default:
            break;
    }
}

// A new name takes the lowest free slot in found state and queues OnFind; a full table drops the
// announcement. A known record that is being looked for gets the sender's address and another
// OnFind. In every other state nothing changes, not even the stored address.
void PortwireLink::HandleAnnouncementLocked(std::span<const std::uint8_t> data, std::uint32_t senderIp) {
    const auto announcement = DecodeAnnouncement(data);
    if (!announcement) return;
    const char* name = announcement->name.c_str();
    trace_.Line("EIA alive ack, MAC:%s\r\n", name);
    const std::uint8_t middleFrame = announcement->middleFrame ? 1 : 0;
    int connNo = FindByNameLocked(name);
    if (connNo < 0) {
        for (int n = 0; n < kConnRecordCount && connNo < 0; ++n) {
            if (!records_[n].inUse) connNo = n;
        }
        if (connNo < 0) {
            trace_.Line("no conn_no for allocate, eia mac:%s\r\n", name);
            return;
        }
        trace_.Line("EIA found, mac:%s, allocate conn_no:%d\r\n", name, connNo);
        ConnRecord& record = records_[connNo];
        // Starts from a default record so no field of the slot's previous occupant survives.
        record = ConnRecord{};
        record.inUse = 1;
        record.state = CONN_FOUND;
        // The fresh record is zeroed and only size-1 bytes are copied, so the name stays
        // terminated even when cut short.
        std::strncpy(record.name, name, sizeof(record.name) - 1);
        record.boxIp = senderIp;
        record.middleFrame = middleFrame;
        QueueLocked(
            {PendingCall::Kind::Find, static_cast<std::uint16_t>(connNo), middleFrame, record.name, {}});
    } else if (records_[connNo].state == CONN_LOOKFOR) {
        ConnRecord& record = records_[connNo];
        record.boxIp = senderIp;
        record.middleFrame = middleFrame;
        QueueLocked(
            {PendingCall::Kind::Find, static_cast<std::uint16_t>(connNo), middleFrame, record.name, {}});
    }
    trace_.Line("EIA:%s has found, conn_no:%d\r\n", name, connNo);
}

// Runs on the loop thread without mutex_, and takes it only around the record lookup and the
// sends.
void PortwireLink::HandleWindowMessages() {
    for (int i = 0; i < kMaxWindowMessagesPerPass; ++i) {
        const auto incoming = msgWindow_.Receive();
        if (!incoming) return;
        const WindowMessage& message = incoming->message;
        if (!incoming->fromThisUser) {
            // Another user could turn the trace, and the dialled numbers in it, to itself.
            trace_.Line("window message %u from uid %ld refused\r\n", message.message,
                        incoming->senderUid ? static_cast<long>(*incoming->senderUid) : -1L);
            continue;
        }
        if (message.message == kMsgTraceSwitch) {
            if (message.wParam != 0) {
                // An empty lParam falls back to the default viewer. The flag is set only once the
                // viewer is accepted, so a refused window leaves the trace as it was.
                const std::string viewer = message.lParam.empty() ? kTraceWindowName : message.lParam;
                if (!trace_.SetViewer(viewer)) {
                    trace_.Line("trace window %s refused: not there or not this user's\r\n", viewer.c_str());
                    continue;
                }
                trace_.SetFlag(LinkTrace::kLogLines, true);
                trace_.Line("turn on k4k trace");
            } else {
                // Written before the viewer is forgotten, so the last line still reaches it.
                trace_.Line("turn off k4k trace");
                trace_.ForgetViewer();
                trace_.SetFlag(LinkTrace::kLogLines, false);
            }
        } else if (message.message == kMsgBoxTraceSwitch) {
            const bool on = message.wParam != 0;
            const char* name = message.lParam.c_str();
            trace_.Line("command find eia mac:%s\r\n", name);
            {
                std::lock_guard<std::mutex> guard(mutex_);
                const int connNo = FindByNameLocked(name);
                // The switch goes twice by UDP, as the cut does. The local box-text flag below
                // changes even when no record with an address matches.
                if (connNo >= 0 && records_[connNo].boxIp != 0) {
                    const auto packet = EncodeTraceSwitch(on);
                    SendUdpLocked(records_[connNo].boxIp, packet);
                    SendUdpLocked(records_[connNo].boxIp, packet);
                } else {
                    trace_.Line("eia:%s not connected\r\n", name);
                }
            }
            trace_.SetFlag(LinkTrace::kBoxTexts, on);
            trace_.Line("command eia trace %s ", on ? "on" : "off");
        }
    }
}

// Opens the UDP socket first if it is missing, since this can run before the loop has made it.
// With no socket the failure is traced as EBADF.
void PortwireLink::SendUdpLocked(std::uint32_t ip, const std::vector<std::uint8_t>& packet) {
    EnsureSocketsLocked();
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = ip;
    target.sin_port = htons(kBoxUdpPort);
    if (udpSocket_ < 0 || sendto(udpSocket_, packet.data(), packet.size(), MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&target), sizeof(target)) < 0) {
        trace_.Line("udp packet sendto fail:%d\r\n", udpSocket_ < 0 ? EBADF : errno);
    }
}

void PortwireLink::SendFindLocked(const char* name) {
    // A null name asks every box to announce; either packet goes to the address set by
    // SetBroadcast.
    SendUdpLocked(broadcastIp_, name != nullptr ? EncodeFindName(name) : EncodeFindAll());
}

void PortwireLink::SendInviteLocked(int connNo) {
    // Tells the box which host address and TCP port to connect back to. When bound to all
    // addresses (localIp_ 0), it uses the local address that faces the box.
    const std::uint32_t hostIp = localIp_ != 0 ? localIp_ : LocalAddressToward(records_[connNo].boxIp);
    SendUdpLocked(records_[connNo].boxIp, EncodeInvite(hostIp, kHostTcpPort));
}
