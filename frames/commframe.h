#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The frames exchanged with an EIA box. On the wire every multi-byte integer is big-endian
// (one exception: CommFrameEiaLockResult, see there) and no field is padded.
// The structs below hold the field values in host order, naturally aligned; they are never
// laid over a buffer. framecodec.h reads and writes them field by field, in member order and
// with each member's width, and the namespace wire below names every field's offset, tied to
// the member widths by static_asserts.
//
// A frame:
//
//   0                    20             23
//   +--------------------+--------------+------------------------------+
//   |  CommFrameLayer3   | CommFrameCmd | body (depends on module/cmd) |
//   +--------------------+--------------+------------------------------+
//   |<-------------------- 20 + ulSize bytes -------------------------->|

using FrameBytes = std::vector<std::uint8_t>;

// Module ids (srcMpe, dstMpe).
constexpr std::uint32_t MPE_HOST = 0;      // the counter program
constexpr std::uint32_t MPE_BILL = 37;     // bill module of a box
constexpr std::uint32_t MPE_PORTCMD = 53;  // port command module of a box

// Processor id of the counter program, in both directions.
constexpr std::uint32_t HOST_PROCESSOR_ID = 0xFFFFFFFFu;

// Command codes (ucCmd). "In" frames come from a box, "out" frames go to one.
constexpr std::uint8_t CMD_BILL = 0x01;                // in, bill (call ticket)
constexpr std::uint8_t CMD_BILL_ACK = 0x02;            // out, bill answer
constexpr std::uint8_t CMD_DOMAIN_NAME_QUERY = 0x10;   // out, EIA domain-name query
constexpr std::uint8_t CMD_PORT_STATUS_QUERY = 0x11;   // out, port status query
constexpr std::uint8_t CMD_PORT_UNLOCK = 0x12;         // out, open the lock of one port
constexpr std::uint8_t CMD_PORT_LOCK = 0x13;           // out, close the lock of one port
constexpr std::uint8_t CMD_DOMAIN_NAME_ANSWER = 0x20;  // in, EIA domain-name answer
constexpr std::uint8_t CMD_PORT_QUERY_ANSWER = 0x21;   // in, port query answer (dumped only)
constexpr std::uint8_t CMD_PORT_UNLOCK_ANSWER = 0x22;  // in, open-lock answer
constexpr std::uint8_t CMD_PORT_LOCK_ANSWER = 0x23;    // in, close-lock answer
constexpr std::uint8_t CMD_PORT_STATUS_REPORT = 0x24;  // in, port status report
constexpr std::uint8_t CMD_EIA_UNLOCK_RESULT = 0x31;   // in, whole-box unlock result
constexpr std::uint8_t CMD_EIA_LOCK_RESULT = 0x32;     // in, whole-box lock result
constexpr std::uint8_t CMD_EIA_ONLINE = 0x33;          // in, box state online
constexpr std::uint8_t CMD_EIA_OFFLINE = 0x34;         // in, box state offline
constexpr std::uint8_t CMD_EIA_COMMFAULT = 0x35;       // in, box state communication fault
constexpr std::uint8_t CMD_EIA_IGNORED = 0x36;         // in, accepted and ignored

// Box states; each equals the command code that reports it.
constexpr int EIA_STATE_ONLINE = 51;
constexpr int EIA_STATE_OFFLINE = 52;
constexpr int EIA_STATE_COMMFAULT = 53;

// ucCmdCsn and ucBoardType of a command that is not part of a batch.
constexpr std::uint8_t SINGLE_COMMAND = 255;

// Bill flags (usValidFlag).
constexpr std::uint8_t BILL_FLAG_END = 1;     // the call ended
constexpr std::uint8_t BILL_FLAG_MIDDLE = 2;  // interim bill of a call in progress

// Lock states in a port status report, and kinds of a whole-box lock request or result.
constexpr std::uint8_t PORT_UNLOCKED = 49;  // '1'
constexpr std::uint8_t PORT_LOCKED = 50;    // '2'

// Hook states in a port status report.
constexpr std::uint8_t PORT_OFF_HOOK = 1;
constexpr std::uint8_t PORT_ON_HOOK = 2;
constexpr std::uint8_t PORT_HOOK_FAULT = 3;
constexpr std::uint8_t PORT_NOT_INSTALLED = 4;

// Entries of the per-port arrays; a count above it is read as this many.
constexpr std::size_t kMaxPortEntries = 64;
// Marks an unused entry of a whole-box lock request or result.
constexpr std::uint8_t UNUSED_ENTRY = 255;

// CommFrameLayer3, frame offsets 0 to 19, every field uint32:
//
//    0                 4        8                 12       16       20
//   +-----------------+--------+-----------------+--------+--------+
//   | srcProcessorId  | srcMpe | dstProcessorId  | dstMpe | ulSize |
//   +-----------------+--------+-----------------+--------+--------+
//
// ulSize counts the bytes after this header: the frame is 20 + ulSize bytes.
struct CommFrameLayer3 {
    std::uint32_t srcProcessorId = 0;
    std::uint32_t srcMpe = 0;
    std::uint32_t dstProcessorId = 0;
    std::uint32_t dstMpe = 0;
    std::uint32_t ulSize = 0;

    bool operator==(const CommFrameLayer3&) const = default;
};

// CommFrameCmd, frame offsets 20 to 22, every field uint8:
//
//   20         21            22      23
//   +----------+-------------+-------+
//   | ucCmdCsn | ucBoardType | ucCmd |
//   +----------+-------------+-------+
//
// ucCmdCsn is 255 in a single command and 1..N inside a batch of N; ucBoardType is 255 in a
// single command and N inside a batch; answers echo both.
struct CommFrameCmd {
    std::uint8_t ucCmdCsn = SINGLE_COMMAND;
    std::uint8_t ucBoardType = SINGLE_COMMAND;
    std::uint8_t ucCmd = 0;

    bool operator==(const CommFrameCmd&) const = default;
};

// CommFrameBill, body of a bill (box to program, srcMpe 37, ucCmd 1), 102 bytes; frame 125:
//
//   body frame width
//     0   23    4  ulCsn         message sequence number, echoed in the answer
//     4   27    4  ulBillCsn     the box's serial number of the bill
//     8   31    2  usEIA_no      box number
//    10   33    1  usPortNo      port (one byte despite the name)
//    11   34    1  usValidFlag   1 call ended, 2 interim bill (one byte despite the name)
//    12   35   20  szCaller      caller text
//    32   55   28  szCalled      dialled number
//    60   83   15  stStartTime   call start, 14 digits YYYYMMDDhhmmss and a NUL
//    75   98   15  stEndTime     call end, same form
//    90  113    4  ulTimeSpan    duration in seconds; 0 announces a call start
//    94  117    4  ulTotalCount  the box's count of charge units
//    98  121    4  ulTotalFee    the box's fee
//   102  125
struct CommFrameBill {
    std::uint32_t ulCsn = 0;
    std::uint32_t ulBillCsn = 0;
    std::uint16_t usEIA_no = 0;
    std::uint8_t usPortNo = 0;
    std::uint8_t usValidFlag = 0;
    char szCaller[20] = {};
    char szCalled[28] = {};
    char stStartTime[15] = {};
    char stEndTime[15] = {};
    std::uint32_t ulTimeSpan = 0;
    std::uint32_t ulTotalCount = 0;
    std::uint32_t ulTotalFee = 0;

    bool operator==(const CommFrameBill&) const = default;
};

// CommFrameBillAck, body of the bill answer (program to box, dstMpe 37, ucCmd 2), 4 bytes;
// frame 27:
//
//   body frame width
//     0   23    4  ulCsn   the ulCsn of the bill answered
struct CommFrameBillAck {
    std::uint32_t ulCsn = 0;

    bool operator==(const CommFrameBillAck&) const = default;
};

// CommFramePortCmd, body of a single-port lock command (program to box, ucCmd 0x12 or 0x13,
// 14 bytes, frame 37) and of its answers (box to program, ucCmd 0x21 to 0x23, only the first
// 4 bytes, frame 27):
//
//   body frame width
//     0   23    2  m_nEIA_NO     box number
//     2   25    1  m_nPortNo     port
//     3   26    1  m_nValidFlag  command: always 1; answer: 0 done, other failed
//     4   27   10  (reserved)    commands only, zero
//    14   37
struct CommFramePortCmd {
    std::uint16_t m_nEIA_NO = 0;
    std::uint8_t m_nPortNo = 0;
    std::uint8_t m_nValidFlag = 0;
    std::uint8_t reserved[10] = {};

    bool operator==(const CommFramePortCmd&) const = default;
};

// CommFrameDomainName, body of the EIA domain-name answer (box to program, ucCmd 0x20),
// 35 bytes; frame 58:
//
//   body frame width
//     0   23    2  m_nEIA_NO       box number
//     2   25   32  m_cDomain_Name  the box's configured name; empty when it has none
//    34   57    1  m_nValidFlag    carried, not evaluated
//    35   58
struct CommFrameDomainName {
    std::uint16_t m_nEIA_NO = 0;
    char m_cDomain_Name[32] = {};
    std::uint8_t m_nValidFlag = 0;

    bool operator==(const CommFrameDomainName&) const = default;
};

// CommFramePortStatus, body of the port status report (box to program, ucCmd 0x24),
// 199 bytes; frame 222:
//
//   body frame width
//     0   23    2  m_nEIA_NO     box number
//     2   25    4  m_nPort_NUM   valid entries in the three arrays (at most 64 are read)
//     6   29   64  m_nPortNo     port of entry i
//    70   93    1  m_nValidFlag  0 report valid; anything else: ignore the report
//    71   94   64  m_nStatus     hook state of entry i (PORT_OFF_HOOK ... PORT_NOT_INSTALLED)
//   135  158   64  m_nManager    lock state of entry i (PORT_UNLOCKED or PORT_LOCKED)
//   199  222
struct CommFramePortStatus {
    std::uint16_t m_nEIA_NO = 0;
    std::uint32_t m_nPort_NUM = 0;
    std::uint8_t m_nPortNo[kMaxPortEntries] = {};
    std::uint8_t m_nValidFlag = 0;
    std::uint8_t m_nStatus[kMaxPortEntries] = {};
    std::uint8_t m_nManager[kMaxPortEntries] = {};

    bool operator==(const CommFramePortStatus&) const = default;
};

// CommFrameEiaLockResult, body of a whole-box lock or unlock result (box to program, ucCmd
// 0x31 or 0x32), 135 bytes; frame 158. The same record is the program's own request for a
// whole-box lock or unlock (PortLockBatch). The program converts nothing in this body, so its
// two multi-byte fields are LITTLE-endian on the wire, unlike every other field.
//
//   body frame width
//     0   23    2  m_nEIA_NO     box number (not evaluated in a result)
//     2   25    4  m_nPort_NUM   valid entries (at most 64 are read)
//     6   29    1  m_nLockKind   PORT_UNLOCKED ('1') or PORT_LOCKED ('2')
//     7   30   64  m_nPortNo     port of entry i; 255 = unused entry
//    71   94   64  m_nFailFlag   entry i: 0 done, other failed; 255 = unused entry
//   135  158
struct CommFrameEiaLockResult {
    std::uint16_t m_nEIA_NO = 0;
    std::uint32_t m_nPort_NUM = 0;
    std::uint8_t m_nLockKind = 0;
    std::uint8_t m_nPortNo[kMaxPortEntries] = {};
    std::uint8_t m_nFailFlag[kMaxPortEntries] = {};

    bool operator==(const CommFrameEiaLockResult&) const = default;
};

// The program's request to lock or unlock several ports of one box: the port monitor fills
// box number, count, kind and port list, every unused port and flag 255 and every used flag 0
// (MakePortLockBatch in framebuild.h); the agent turns it into single-port commands.
using PortLockBatch = CommFrameEiaLockResult;

// Sizes of the headers and bodies, and where bodies start.
constexpr std::size_t kLayer3Size = 20;
constexpr std::size_t kCmdSize = 3;
constexpr std::size_t kFrameHeadSize = kLayer3Size + kCmdSize;  // the body starts here
constexpr std::size_t kBillBodySize = 102;
constexpr std::size_t kBillAckBodySize = 4;
constexpr std::size_t kPortCmdBodySize = 14;    // a lock command
constexpr std::size_t kPortAnswerBodySize = 4;  // an answer to one
constexpr std::size_t kDomainNameBodySize = 35;
constexpr std::size_t kPortStatusBodySize = 199;
constexpr std::size_t kEiaLockResultBodySize = 135;

// Offsets of the fields on the wire: layer-3 and command fields from the start of the frame,
// body fields from the start of the body (frame offset kFrameHeadSize).
namespace wire {
namespace layer3 {
constexpr std::size_t srcProcessorId = 0, srcMpe = 4, dstProcessorId = 8, dstMpe = 12, ulSize = 16;
}
namespace cmd {
constexpr std::size_t ucCmdCsn = 20, ucBoardType = 21, ucCmd = 22;
}
namespace bill {
constexpr std::size_t ulCsn = 0, ulBillCsn = 4, usEIA_no = 8, usPortNo = 10, usValidFlag = 11, szCaller = 12,
                      szCalled = 32, stStartTime = 60, stEndTime = 75, ulTimeSpan = 90, ulTotalCount = 94,
                      ulTotalFee = 98;
}
namespace bill_ack {
constexpr std::size_t ulCsn = 0;
}
namespace port_cmd {
constexpr std::size_t m_nEIA_NO = 0, m_nPortNo = 2, m_nValidFlag = 3, reserved = 4;
}
namespace domain_name {
constexpr std::size_t m_nEIA_NO = 0, m_cDomain_Name = 2, m_nValidFlag = 34;
}
namespace port_status {
constexpr std::size_t m_nEIA_NO = 0, m_nPort_NUM = 2, m_nPortNo = 6, m_nValidFlag = 70, m_nStatus = 71,
                      m_nManager = 135;
}
namespace lock_result {
constexpr std::size_t m_nEIA_NO = 0, m_nPort_NUM = 2, m_nLockKind = 6, m_nPortNo = 7, m_nFailFlag = 71;
}
}  // namespace wire

// Each field starts where the one before it ends, and each layout ends at its size.
#define K4200_FIELD_FOLLOWS(Struct, ns, before, field) \
    static_assert(wire::ns::field == wire::ns::before + sizeof(Struct::before), #Struct "::" #field)
#define K4200_LAYOUT_ENDS(Struct, ns, last, size) \
    static_assert(wire::ns::last + sizeof(Struct::last) == (size), #Struct " size")

K4200_FIELD_FOLLOWS(CommFrameLayer3, layer3, srcProcessorId, srcMpe);
K4200_FIELD_FOLLOWS(CommFrameLayer3, layer3, srcMpe, dstProcessorId);
K4200_FIELD_FOLLOWS(CommFrameLayer3, layer3, dstProcessorId, dstMpe);
K4200_FIELD_FOLLOWS(CommFrameLayer3, layer3, dstMpe, ulSize);
K4200_LAYOUT_ENDS(CommFrameLayer3, layer3, ulSize, kLayer3Size);

static_assert(wire::cmd::ucCmdCsn == kLayer3Size);
K4200_FIELD_FOLLOWS(CommFrameCmd, cmd, ucCmdCsn, ucBoardType);
K4200_FIELD_FOLLOWS(CommFrameCmd, cmd, ucBoardType, ucCmd);
K4200_LAYOUT_ENDS(CommFrameCmd, cmd, ucCmd, kFrameHeadSize);

K4200_FIELD_FOLLOWS(CommFrameBill, bill, ulCsn, ulBillCsn);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, ulBillCsn, usEIA_no);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, usEIA_no, usPortNo);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, usPortNo, usValidFlag);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, usValidFlag, szCaller);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, szCaller, szCalled);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, szCalled, stStartTime);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, stStartTime, stEndTime);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, stEndTime, ulTimeSpan);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, ulTimeSpan, ulTotalCount);
K4200_FIELD_FOLLOWS(CommFrameBill, bill, ulTotalCount, ulTotalFee);
K4200_LAYOUT_ENDS(CommFrameBill, bill, ulTotalFee, kBillBodySize);
static_assert(kFrameHeadSize + wire::bill::usPortNo == 33, "usPortNo is the frame's byte 33");
static_assert(kFrameHeadSize + wire::bill::usValidFlag == 34, "usValidFlag is the frame's byte 34");

K4200_LAYOUT_ENDS(CommFrameBillAck, bill_ack, ulCsn, kBillAckBodySize);

K4200_FIELD_FOLLOWS(CommFramePortCmd, port_cmd, m_nEIA_NO, m_nPortNo);
K4200_FIELD_FOLLOWS(CommFramePortCmd, port_cmd, m_nPortNo, m_nValidFlag);
K4200_FIELD_FOLLOWS(CommFramePortCmd, port_cmd, m_nValidFlag, reserved);
static_assert(wire::port_cmd::reserved == kPortAnswerBodySize, "an answer ends before the reserved bytes");
K4200_LAYOUT_ENDS(CommFramePortCmd, port_cmd, reserved, kPortCmdBodySize);

K4200_FIELD_FOLLOWS(CommFrameDomainName, domain_name, m_nEIA_NO, m_cDomain_Name);
K4200_FIELD_FOLLOWS(CommFrameDomainName, domain_name, m_cDomain_Name, m_nValidFlag);
K4200_LAYOUT_ENDS(CommFrameDomainName, domain_name, m_nValidFlag, kDomainNameBodySize);

K4200_FIELD_FOLLOWS(CommFramePortStatus, port_status, m_nEIA_NO, m_nPort_NUM);
K4200_FIELD_FOLLOWS(CommFramePortStatus, port_status, m_nPort_NUM, m_nPortNo);
K4200_FIELD_FOLLOWS(CommFramePortStatus, port_status, m_nPortNo, m_nValidFlag);
K4200_FIELD_FOLLOWS(CommFramePortStatus, port_status, m_nValidFlag, m_nStatus);
K4200_FIELD_FOLLOWS(CommFramePortStatus, port_status, m_nStatus, m_nManager);
K4200_LAYOUT_ENDS(CommFramePortStatus, port_status, m_nManager, kPortStatusBodySize);

K4200_FIELD_FOLLOWS(CommFrameEiaLockResult, lock_result, m_nEIA_NO, m_nPort_NUM);
K4200_FIELD_FOLLOWS(CommFrameEiaLockResult, lock_result, m_nPort_NUM, m_nLockKind);
K4200_FIELD_FOLLOWS(CommFrameEiaLockResult, lock_result, m_nLockKind, m_nPortNo);
K4200_FIELD_FOLLOWS(CommFrameEiaLockResult, lock_result, m_nPortNo, m_nFailFlag);
K4200_LAYOUT_ENDS(CommFrameEiaLockResult, lock_result, m_nFailFlag, kEiaLockResultBodySize);

#undef K4200_FIELD_FOLLOWS
#undef K4200_LAYOUT_ENDS

// The text of a fixed-width field: up to its first NUL, or the whole width when it has none.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return {field, length};
}

// Stores text in a fixed-width field, cut so that a NUL always follows it; the rest is zeroed.
template <std::size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
    std::size_t length = text.size() < N ? text.size() : N - 1;
    for (std::size_t i = 0; i < N; ++i) field[i] = i < length ? text[i] : '\0';
}

// Entries of a per-port array that a count allows: never more than the array holds.
constexpr std::size_t PortEntryCount(std::uint32_t count) {
    return count < kMaxPortEntries ? count : kMaxPortEntries;
}
