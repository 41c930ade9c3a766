// The agent on the listener thread: frames from the boxes, bills and port commands.
#include "link/cagent.h"

#include "common/startuphelpers.h"
#include "common/trace.h"
#include "frames/billticket.h"
#include "frames/boxtext.h"
#include "frames/framebuild.h"
#include "frames/framecodec.h"
#include "link/cconncntl.h"
#include "link/ceiatable.h"
#include "link/ceventqueue.h"
#include "link/csendscheduler.h"
#include "link/cticketstage.h"
#include "store/cdatabase.h"
#include "tariff/crate.h"

#include <cstring>
#include <ctime>

namespace {

void LocalTimeText(std::time_t when, char (&out)[kTicketTimeSize]) {
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(out, sizeof(out), "%Y-%m-%d %H:%M:%S", &local);
}

}  // namespace

void CAgent::OnFind(const char* name, std::uint16_t connNo, std::uint8_t middleFrame) {
    std::lock_guard<std::mutex> guard(m_csAgent);
    const std::string box = name != nullptr ? name : "";
    m_FoundOnConn[connNo] = {box, middleFrame};
    InTurn([this, box, connNo, middleFrame] {
        m_Queue.PushEiaFound(box, static_cast<std::int16_t>(connNo), middleFrame);
    });
    TraceMsg(1, "Agent:onFind eianame=%s,conn_no=%d", box.c_str(), connNo);
}

void CAgent::OnConnect(std::uint16_t connNo) {
    // A link that replaces the box's old one comes with no find: its break reaches the screen
    // first and takes the connection from the box, so the event names the box itself.
    std::lock_guard<std::mutex> guard(m_csAgent);
    const auto found = m_FoundOnConn.find(connNo);
    if (found == m_FoundOnConn.end()) {
        InTurn([this, connNo] { m_Queue.PushEiaConnected(static_cast<std::int16_t>(connNo)); });
        return;
    }
    InTurn([this, connNo, box = found->second.first, middleFrame = found->second.second] {
        m_Queue.PushEiaConnected(static_cast<std::int16_t>(connNo), box, middleFrame);
    });
}

void CAgent::OnBreak(const char* name) {
    // The link reports only the loss of a link that was up, each once, so every break reaches
    // the screen: its pooled calls are cut off and the box is looked for again. It comes after
    // the box's ended calls handed over before it, as the cut-off reconcile expects.
    std::lock_guard<std::mutex> guard(m_csAgent);
    InTurn([this, box = std::string(name != nullptr ? name : "")] { m_Queue.PushEiaBroken(box); });
}

void CAgent::OnReset() {
    TraceMsg(1, "Begin CAgent::OnReset");
    TraceMsg(1, "End CAgent::OnReset");
}

void CAgent::OnRecvFrame(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) {
    TraceMsg(1, "Begin CAgent::OnRecvFrame");
    std::lock_guard<std::mutex> guard(m_csAgent);
    // The private copy, converted once and dumped; a frame whose size field claims more than
    // the link delivered, or whose body is too short for its kind, is not trusted.
    const Decoded<ReceivedFrame> received =
        ReceiveFrame(std::span<const std::uint8_t>(frame, frame != nullptr ? length : 0));
    if (!received) {
        TraceAlways("帧长度错误,已删除: %s, conn_no:%d", FrameErrorText(received.error), connNo);
        TraceMsg(1, "End CAgent::OnRecvFrame");
        return;
    }
    TraceMsg(0, "连接号：%d", connNo);
    if (!AcceptFrame(received.value.layer3)) {
        TraceMsg(1, "End   CAgent::OnReceive");
        return;
    }
    if (received.value.layer3.srcMpe == MPE_BILL) {
        OnRecvBill(connNo, received.value);
    } else if (received.value.layer3.srcMpe == MPE_PORTCMD) {
        InTurn([this, connNo, frame = received.value] { OnRecvPortCmd(connNo, frame); });
    }
    TraceMsg(1, "End CAgent::OnRecvFrame");
}

void CAgent::OnRecvBill(std::uint16_t connNo, const ReceivedFrame& frame) {
    TraceMsg(1, "Begin CAgent::OnRecvBill");
    TraceMsg(1, "接收到话单帧,conn_no:%d", connNo);
    const Decoded<std::uint32_t> csn = DecodeBillCsn(frame.bytes, ByteOrder::Host);
    TraceMsg(1, "Bill_CSN:%u", csn.value);
    FrameBytes answer = BuildBillAck(frame.layer3, frame.cmd, csn.value);
    std::optional<CallTicket> ticket;
    // Only a bill of command 1 has its body in host order; others are answered only.
    if (const Decoded<CommFrameBill> bill = DecodeBill(frame.bytes, ByteOrder::Host))
        ticket = SetEia_Name(bill.value);
    const auto conn = static_cast<std::int16_t>(connNo);
    const int index = m_EiaTable.GetIndexByConnNo(conn);
    // A repeat of the box's last answered bill is only answered again. Whether an ended call
    // repeats is asked once more when its store is done: its copy may be waiting in the stage.
    const bool repeat = index >= 0 && m_EiaTable.GetLastCsn(index) == static_cast<std::int64_t>(csn.value);
    const std::string eiaName = m_EiaTable.GetNameByConnNo(conn);
    if (!ticket || ticket->frame_kind != EIA_BILL_ACCOUNT_OFF || repeat) {
        InTurn([this, connNo, index, eiaName, csn = csn.value, answer = std::move(answer), ticket] {
            AnswerBill(connNo, index, eiaName, csn, answer, ticket);
        });
        TraceMsg(1, "End CAgent::OnRecvBill");
        return;
    }
    CallTicket rated;
    RateCall(eiaName, *ticket, rated);
    const bool handed =
        m_pStage &&
        m_pStage->Store(rated, eiaName,
                        [this, connNo, index, eiaName, csn = csn.value, answer = std::move(answer),
                         original = *ticket, rated](int stored) {
                            AnswerEndedCall(connNo, index, eiaName, csn, answer, original, rated, stored);
                        });
    if (!handed) {
        // Without an answer the box keeps the call and sends it again.
        TraceAlways("话单无法保存,不应答 csn:%u, conn_no:%d", csn.value, connNo);
    }
    TraceMsg(1, "End CAgent::OnRecvBill");
}

void CAgent::AnswerBill(std::uint16_t connNo, int index, const std::string& eiaName, std::uint32_t csn,
                        const FrameBytes& answer, const std::optional<CallTicket>& ticket) {
    const auto conn = static_cast<std::int16_t>(connNo);
    const bool repeat = index >= 0 && m_EiaTable.GetLastCsn(index) == static_cast<std::int64_t>(csn);
    if (!repeat && ticket) {
        if (ticket->frame_kind == EIA_BILL_ACCOUNT_OFF) {
            // It repeated the box's last bill when it came, but an answer given since took that
            // place: unanswered, it comes again and is stored then.
            TraceAlways("话单待重发,不应答 csn:%u, conn_no:%d", csn, connNo);
            return;
        }
        CallTicket rated;
        RateCall(eiaName, *ticket, rated);
        if (ticket->frame_kind == EIA_BILL_ACCOUNT_ON) {
            m_Queue.PushCallStart(conn, rated);
        } else if (ticket->frame_kind == EIA_BILL_ACCOUNT_MIDDLE_FRAME) {
            m_Queue.PushCallMiddle(conn, rated);
        }
    }
    if (index >= 0) m_EiaTable.SetLastCsn(index, csn);
    SendFrame(conn, answer);
}

void CAgent::AnswerEndedCall(std::uint16_t connNo, int index, const std::string& eiaName, std::uint32_t csn,
                             const FrameBytes& answer, const CallTicket& ticket, const CallTicket& rated,
                             int stored) {
    const auto conn = static_cast<std::int16_t>(connNo);
    // A copy sent again before the first was answered: stored once, shown once.
    const bool repeat = index >= 0 && m_EiaTable.GetLastCsn(index) == static_cast<std::int64_t>(csn);
    if (stored == kDbDone || stored == kDbDuplicate || stored == kDbHeld) {
        if (!repeat) {
            ReleaseCall(eiaName, ticket);
            m_Queue.PushCallEnd(conn, rated);
        }
    } else if (stored == kDbRejected) {
        ReleaseCall(eiaName, ticket);
        // Kept aside in the rejected file; asking the box again would never help.
        TraceAlways("话单入库失败 csn:%u: %s", rated.csn, m_pdb->ErrorText().c_str());
    } else {
        // Neither stored nor journaled: without an answer, and not taken as this box's last
        // bill, the box keeps the call and sends it again.
        TraceAlways("话单无法保存,不应答 csn:%u, conn_no:%d", csn, connNo);
        return;
    }
    if (index >= 0) m_EiaTable.SetLastCsn(index, csn);
    // Answered only now: an ended call is stored, or journaled, before the box may forget it.
    SendFrame(conn, answer);
}

CallTicket CAgent::SetEia_Name(const CommFrameBill& bill) const {
    CallTicket ticket = BillToTicket(bill, m_nFeePercent);
    SetFieldText(ticket.stime_span, FormatDuration(ticket.time_span));
    const std::time_t now = std::time(nullptr);
    LocalTimeText(now, ticket.recv_time);
    if (m_bUsePcClock) {
        std::memcpy(ticket.end_time, ticket.recv_time, sizeof(ticket.end_time));
        if (ticket.frame_kind == EIA_BILL_ACCOUNT_ON) {
            std::memcpy(ticket.start_time, ticket.recv_time, sizeof(ticket.start_time));
        } else {
            LocalTimeText(now - static_cast<std::time_t>(ticket.time_span), ticket.start_time);
        }
    }
    TraceMsg(1, "话单帧--csn:%u,port:%d,ValidFlag:%d,Called:%s,StartTime:%s,TimeSpan:%u", bill.ulBillCsn,
             bill.usPortNo, bill.usValidFlag, std::string(FieldText(bill.szCalled)).c_str(),
             ticket.start_time, bill.ulTimeSpan);
    return ticket;
}

void CAgent::OnRecvPortCmd(std::uint16_t connNo, const ReceivedFrame& frame) {
    TraceMsg(1, "Begin CAgent::OnRecvPortCmd");
    const std::uint8_t cmd = frame.cmd.ucCmd;
    if (cmd == CMD_DOMAIN_NAME_ANSWER) {
        OnDomainName(connNo, frame);
        return;
    }
    const auto conn = static_cast<std::int16_t>(connNo);
    if (m_EiaTable.GetIndexByConnNo(conn) < 0) return;
    const std::string name = m_EiaTable.GetNameByConnNo(conn);
    switch (cmd) {
        case CMD_PORT_QUERY_ANSWER:
        case CMD_EIA_IGNORED:
            break;
        case CMD_PORT_UNLOCK_ANSWER:
        case CMD_PORT_LOCK_ANSWER:
            if (const auto answer = DecodePortCmd(frame.bytes, ByteOrder::Host)) {
                m_Queue.PushLockAnswer(name, cmd == CMD_PORT_LOCK_ANSWER ? LOCK_KIND_CLOSE : LOCK_KIND_OPEN,
                                       answer.value.m_nPortNo, answer.value.m_nValidFlag);
            }
            break;
        case CMD_PORT_STATUS_REPORT:
            if (const auto report = DecodePortStatus(frame.bytes, ByteOrder::Host))
                m_Queue.PushPortStatus(name, report.value);
            break;
        case CMD_EIA_UNLOCK_RESULT:
        case CMD_EIA_LOCK_RESULT:
            if (const auto result = DecodeEiaLockResult(frame.bytes))
                m_Queue.PushLockResult(name, result.value);
            break;
        case CMD_EIA_ONLINE:
        case CMD_EIA_OFFLINE:
        case CMD_EIA_COMMFAULT:
            m_EiaTable.ReportEiaState(name, cmd, m_Queue);  // the states equal their codes
            break;
        default:
            TraceAlways("串口通信帧处理内容没有定义");
            break;
    }
    TraceMsg(1, "End TFrmPortMgr::OnRecvPortCmd");
    TraceMsg(1, "End CAgent::OnRecvPortCmd");
}

void CAgent::OnDomainName(std::uint16_t connNo, const ReceivedFrame& frame) {
    const auto answer = DecodeDomainName(frame.bytes, ByteOrder::Host);
    if (!answer) return;
    const auto conn = static_cast<std::int16_t>(connNo);
    const std::string domain = BoxTextToUtf8(FieldText(answer.value.m_cDomain_Name));
    if (domain.empty()) {
        m_EiaTable.ReportEiaState(m_EiaTable.GetNameByConnNo(conn), EIA_STATE_COMMFAULT, m_Queue);
        return;
    }
    const int index = m_EiaTable.GetIndexByName(domain);
    if (index < 0) return;
    m_EiaTable.SetEiaNo(index, static_cast<std::int16_t>(answer.value.m_nEIA_NO));
    m_EiaTable.ReportEiaState(domain, EIA_STATE_ONLINE, m_Queue);
    OnQuery_Port_Status(conn);
    FrameBytes again = BuildPortStatusQuery();
    m_pSender->Schedule(conn, std::move(again), m_Options.statusRepeatPause);
}
