// The timer and the record operations of PortwireLink (cut, reset, close).
#include "portwire/portwirelink.h"

#include "portwire/netutil.h"
#include "portwire/udppacket.h"

#include <cstring>
#include <sys/socket.h>

// Runs once per tick on the loop thread with mutex_ held. Each in-use record's tick counts the
// ticks since its state last acted, and the state picks the action. For example, with
// inviteRepeatTicks of 3, an invited box gets a fresh invite on every third tick until its TCP
// link is accepted.
void PortwireLink::TimerLocked() {
    for (int n = 0; n < kConnRecordCount; ++n) {
        ConnRecord& record = records_[n];
        if (!record.inUse) continue;
        ++record.tick;
        switch (record.state) {
            case CONN_FOUND:
                if (record.tick >= timings_.foundTimeoutTicks) {
                    trace_.Line("eia:%s, conn:%d was not invited, timeout close!\r\n", record.name, n);
                    CloseLocked(n);
                }
                break;
            // A record that is looked for broadcasts a find on every tick. The reset tick only
            // marks when it last acted.
            case CONN_LOOKFOR:
                trace_.Line("look for eia:%s conn no:%u\r\n", record.name, n);
                record.tick = 0;
                SendFindLocked(record.name);
                break;
            case CONN_INVITE:
                if (record.tick >= timings_.inviteRepeatTicks) {
                    trace_.Line("invite eia:%s, ip:0x%x, conn no:%u\r\n", record.name, record.boxIp, n);
                    record.tick = 0;
                    SendInviteLocked(n);
                }
                break;
            case CONN_LINKED:
                // ParseLocked zeroes keepAliveCount on every packet received, so the count is the
                // number of keep-alives sent with no answer since. Only boxes with middleFrame are
                // reset for that loss; the others keep getting keep-alives. With
                // keepAliveLossCount 3, the tick after the third unanswered keep-alive resets the
                // link.
                if (record.middleFrame && record.keepAliveCount >= timings_.keepAliveLossCount) {
                    trace_.Line("KeepALiveLost: eia mac is %s conn_no=%u\r\n", record.name, n);
                    ResetLocked(n);
                } else if (record.tick >= timings_.keepAliveTicks) {
                    record.tick = 0;
                    // An empty payload is the keep-alive; the box echoes it, and ParseLocked
                    // traces it as a loopback.
                    const int error = SendPacketLocked(n, {});
                    if (error != 0) {
                        trace_.Line("Conn_no:%d, SendKeepAlive error:%d\r\n", n, error);
                        ResetLocked(n);
                    } else {
                        ++record.keepAliveCount;
                    }
                }
                break;
            default:
                break;
        }
    }
}

void PortwireLink::CutLocked(int connNo) {
    ConnRecord& record = records_[connNo];
    // A record has its socket exactly while its link is up, from the accept that told the host
    // OnConnect until this cut: so every link that was up is reported broken once, and cutting a
    // box that is only found, invited or looked for reports nothing.
    const bool linkWasUp = record.socket >= 0;
    if (linkWasUp) {
        shutdown(record.socket, SHUT_RDWR);
        CloseSocket(record.socket);
    }
    // Dropping queued bytes and any pending invite keeps DueWorkLocked from flushing to, or
    // inviting for, a link that is gone.
    sendQueues_[connNo].Clear();
    inviteDue_[connNo].reset();
    // The cut goes by UDP with no acknowledgement, so it is sent twice. A record without a box
    // address gets none.
    if (record.boxIp != 0) {
        const auto packet = EncodeCut();
        SendUdpLocked(record.boxIp, packet);
        SendUdpLocked(record.boxIp, packet);
    }
    if (linkWasUp) {
        QueueLocked({PendingCall::Kind::Break, static_cast<std::uint16_t>(connNo), 0, record.name, {}});
    }
    trace_.Line("cut connect conn_no: %d\r\n", connNo);
}

// Keeps the slot and name but returns it to look-for, so the timer broadcasts finds. The box's
// next announcement then refreshes its address and queues OnFind again. Does nothing on a free
// slot.
void PortwireLink::ResetLocked(int connNo) {
    ConnRecord& record = records_[connNo];
    if (!record.inUse) return;
    trace_.Line("reset conn_no:%d\r\n", connNo);
    CutLocked(connNo);
    record.state = CONN_LOOKFOR;
    record.tick = 0;
    record.keepAliveCount = 0;
    record.stream.Clear();
    record.peerPort = 0;
}

// Frees the slot for good. The default record is not in use, so the next new announcement may take
// it.
void PortwireLink::CloseLocked(int connNo) {
    ConnRecord& record = records_[connNo];
    if (!record.inUse) return;
    trace_.Line("close conn_no:%d\r\n", connNo);
    CutLocked(connNo);
    record = ConnRecord{};
}

// Compares only the first kBoxNameCompare characters, so the lowest in-use slot that matches that
// far wins. Returns -1 when none does.
int PortwireLink::FindByNameLocked(const char* name) const {
    for (int n = 0; n < kConnRecordCount; ++n) {
        if (records_[n].inUse && std::strncmp(records_[n].name, name, kBoxNameCompare) == 0) return n;
    }
    return -1;
}
