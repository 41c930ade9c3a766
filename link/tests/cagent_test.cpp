// The agent on its own: frames handed to it as the link would, without a link library, with a
// real database behind it.
#include "link/cagent.h"
#include "common/cconfig.h"
#include "common/settings.h"
#include "frames/framecodec.h"
#include "link/agentsettings.h"
#include "link/cconncntl.h"
#include "link/ceiatable.h"
#include "link/ceventqueue.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using storetest::TestDatabase;

namespace {

// BOX-A is bound to this connection in the fixture, and Deliver and the bills default to it.
constexpr std::int16_t kConn = 3;

class AgentFrames : public testing::Test {
protected:
    // The registry variable points at the temporary directory before CConfig opens the main key.
    // The settings point the agent at the test database. The library path names a file that does
    // not exist, so frames reach the agent only through Deliver.
    AgentFrames() {
        std::filesystem::create_directories(dir_ / "data");
        const std::string registry = dir_ / "registry";
        setenv("K4200_REGISTRY", registry.c_str(), 1);
        CConfig main;
        main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1);
        main.Close();
        const database_param param = db_.Param();
        settings::SetDataBase(param.database);
        settings::SetUnix_Socket(param.unix_socket);
        settings::SetSocketIP("127.0.0.1");
        // BOX-A takes entry 0 and is bound to kConn with middle-frame flag 1, while BOX-B stays
        // unbound.
        table_.Load(std::vector<std::string>{"BOX-A", "BOX-B"});
        table_.ExistMAC("BOX-A", kConn, 1);
        AgentOptions options;
        options.settings = ReadAgentSettings;
        options.libraryPath = dir_ / "missing/libportwire.so";
        options.journalPath = dir_ / "tickets.journal";
        options.tariffFolder = dir_ / "data/";
        options.statusRepeatPause = std::chrono::milliseconds(1);
        agent_ = std::make_unique<CAgent>(table_, queue_, options);
    }

    // A length of 0 means the frame's own size; a nonzero length lets a test hand in fewer bytes
    // than the frame holds.
    void Deliver(const FrameBytes& frame, std::int16_t conn = kConn, std::size_t length = 0) {
        agent_->OnRecvFrame(static_cast<std::uint16_t>(conn), frame.data(),
                            static_cast<std::uint16_t>(length != 0 ? length : frame.size()));
        // Ended calls are stored and answered on the store stage's thread.
        agent_->SettleStore();
    }
    // Each record is moved out, so its owned ticket, status and lock-result copies remain readable
    // after the drain.
    std::vector<PortEvent> Events() {
        std::vector<PortEvent> events;
        queue_.Drain([&](PortEvent& e) { events.push_back(std::move(e)); });
        return events;
    }
    static CommFrameLayer3 PortHead() { return {1, MPE_PORTCMD, HOST_PROCESSOR_ID, MPE_HOST, 0}; }
    static CommFrameCmd Cmd(std::uint8_t code) { return {SINGLE_COMMAND, SINGLE_COMMAND, code}; }
    // Builds a network-order bill for port 2 with a fixed called number, start time and end time.
    // The span, the destination and ulCsn (default 11) are left to the caller; ulBillCsn is always
    // 12.
    static FrameBytes Bill(std::uint8_t flag, std::uint32_t span, std::uint32_t dstMpe = MPE_HOST,
                           std::uint32_t csn = 11) {
        CommFrameBill bill;
        bill.ulCsn = csn;
        bill.ulBillCsn = 12;
        bill.usPortNo = 2;
        bill.usValidFlag = flag;
        SetFieldText(bill.szCalled, "0779999");
        SetFieldText(bill.stStartTime, "20240102030405");
        SetFieldText(bill.stEndTime, "20240102030505");
        bill.ulTimeSpan = span;
        return EncodeBillFrame({1, MPE_BILL, HOST_PROCESSOR_ID, dstMpe, 0}, Cmd(CMD_BILL), bill,
                               ByteOrder::Network);
    }

    testsupport::TempDir dir_;
    TestDatabase db_;
    CEiaTable table_;
    CEventQueue queue_;
    std::unique_ptr<CAgent> agent_;
};

TEST_F(AgentFrames, EveryPortCommandCodeGivesItsEvent) {
    CommFramePortCmd answer;
    answer.m_nEIA_NO = 1;
    answer.m_nPortNo = 4;
    answer.m_nValidFlag = 1;
    CommFramePortStatus status;
    status.m_nPort_NUM = 1;
    status.m_nStatus[0] = PORT_OFF_HOOK;
    CommFrameEiaLockResult result;
    result.m_nPort_NUM = 1;
    result.m_nLockKind = PORT_LOCKED;
    struct Case {
        FrameBytes frame;
        PortEventKind kind;  // None: no event
        int detail;          // lock kind or state
    };
    // Each case pairs a frame with the event it should produce. The last three, including the
    // unknown code 0x40, must produce none.
    const Case cases[] = {
        {EncodePortCmdFrame(PortHead(), Cmd(CMD_PORT_UNLOCK_ANSWER), answer, ByteOrder::Network),
         PortEventKind::LockAnswer, LOCK_KIND_OPEN},
        {EncodePortCmdFrame(PortHead(), Cmd(CMD_PORT_LOCK_ANSWER), answer, ByteOrder::Network),
         PortEventKind::LockAnswer, LOCK_KIND_CLOSE},
        {EncodePortStatusFrame(PortHead(), Cmd(CMD_PORT_STATUS_REPORT), status, ByteOrder::Network),
         PortEventKind::PortStatus, 0},
        {EncodeEiaLockResultFrame(PortHead(), Cmd(CMD_EIA_LOCK_RESULT), result), PortEventKind::LockResult,
         0},
        {EncodeEiaLockResultFrame(PortHead(), Cmd(CMD_EIA_UNLOCK_RESULT), result), PortEventKind::LockResult,
         0},
        {EncodeFrame(PortHead(), Cmd(CMD_EIA_OFFLINE), ByteOrder::Network), PortEventKind::EiaState,
         EIA_STATE_OFFLINE},
        {EncodeFrame(PortHead(), Cmd(CMD_EIA_COMMFAULT), ByteOrder::Network), PortEventKind::EiaState,
         EIA_STATE_COMMFAULT},
        {EncodeFrame(PortHead(), Cmd(CMD_EIA_ONLINE), ByteOrder::Network), PortEventKind::EiaState,
         EIA_STATE_ONLINE},
        {EncodePortCmdFrame(PortHead(), Cmd(CMD_PORT_QUERY_ANSWER), answer, ByteOrder::Network),
         PortEventKind::None, 0},
        {EncodeFrame(PortHead(), Cmd(CMD_EIA_IGNORED), ByteOrder::Network), PortEventKind::None, 0},
        {EncodeFrame(PortHead(), Cmd(0x40), ByteOrder::Network), PortEventKind::None, 0},
    };
    for (const Case& c : cases) {
        Deliver(c.frame);
        const auto events = Events();
        // This byte is printed with every failure so the failing case can be told apart.
        const int code = c.frame[22];
        if (c.kind == PortEventKind::None) {
            EXPECT_TRUE(events.empty()) << code;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << code;
        EXPECT_EQ(events[0].kind, c.kind) << code;
        EXPECT_STREQ(events[0].eia_name, "BOX-A") << code;
        if (c.kind == PortEventKind::LockAnswer) {
            EXPECT_EQ(events[0].lock_kind, c.detail);
            EXPECT_EQ(events[0].port, 4);
            EXPECT_EQ(events[0].result_flag, 1);
        }
        if (c.kind == PortEventKind::EiaState) {
            EXPECT_EQ(events[0].eia_state, c.detail);
            // A state frame also updates entry 0 of the table straight away, before anything is
            // drained.
            EXPECT_EQ(table_.Entry(0).state, c.detail) << "the box table is set at once";
        }
        if (c.kind == PortEventKind::PortStatus) {
            ASSERT_TRUE(events[0].port_status);
        }
        if (c.kind == PortEventKind::LockResult) {
            ASSERT_TRUE(events[0].lock_result);
        }
    }
    // A connection no configured box holds: dropped.
    Deliver(EncodeFrame(PortHead(), Cmd(CMD_EIA_COMMFAULT), ByteOrder::Network), 9);
    EXPECT_TRUE(Events().empty());
}

// A matching name sets entry 0's eia_no to 42 and reports the box online. A name missing from the
// table yields nothing. An empty name marks the box on the connection as faulty.
TEST_F(AgentFrames, ADomainNameAnswerNamesTheBoxNumberOrMarksTheBoxFaulty) {
    CommFrameDomainName body;
    body.m_nEIA_NO = 42;
    SetFieldText(body.m_cDomain_Name, "BOX-A");
    Deliver(EncodeDomainNameFrame(PortHead(), Cmd(CMD_DOMAIN_NAME_ANSWER), body, ByteOrder::Network));
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eia_state, EIA_STATE_ONLINE);
    EXPECT_EQ(table_.Entry(0).eia_no, 42);

    SetFieldText(body.m_cDomain_Name, "NOT-OURS");
    Deliver(EncodeDomainNameFrame(PortHead(), Cmd(CMD_DOMAIN_NAME_ANSWER), body, ByteOrder::Network));
    EXPECT_TRUE(Events().empty());

    SetFieldText(body.m_cDomain_Name, "");
    Deliver(EncodeDomainNameFrame(PortHead(), Cmd(CMD_DOMAIN_NAME_ANSWER), body, ByteOrder::Network));
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_STREQ(events[0].eia_name, "BOX-A");
    EXPECT_EQ(events[0].eia_state, EIA_STATE_COMMFAULT);
    EXPECT_EQ(table_.Entry(0).state, EIA_STATE_COMMFAULT);
}

TEST_F(AgentFrames, FramesThatAreNotWholeOrNotOursOrOfNoKindStoreNothing) {
    const FrameBytes bill = Bill(BILL_FLAG_END, 60);
    // The handed-in length is one byte short of what the frame's size field claims.
    Deliver(bill, kConn, bill.size() - 1);       // the size field claims one byte more than arrived
    Deliver(Bill(BILL_FLAG_END, 60, MPE_BILL));  // addressed to a box
    Deliver(Bill(3, 60));                        // neither an end nor an interim bill
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket"), "0");
    // The flag-3 bill is not stored, yet its ulCsn 11 becomes last_csn, and that makes the next
    // delivery of the same bill a repeat.
    EXPECT_EQ(table_.Entry(0).last_csn, 11) << "the flag-3 bill was taken as the box's last one";

    Deliver(bill);  // the same ulCsn once more: answered, not handled
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket"), "0");

    // ulCsn 12 differs from the last one (11), so this bill is stored as one row and gives one
    // CallEnd.
    Deliver(Bill(BILL_FLAG_END, 60, MPE_HOST, 12));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PortEventKind::CallEnd);
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket"), "1");
}

TEST_F(AgentFrames, ABillOfAnUnknownConnectionIsStoredWithoutABoxName) {
    // No box is bound to connection 20. The 61-second span is stored as 00:01:01 with an empty box
    // name.
    Deliver(Bill(BILL_FLAG_END, 61), 20);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].ticket);
    EXPECT_EQ(events[0].ticket->total_fee, 60.0);  // two minutes at the default rate
    EXPECT_EQ(db_.Query("select eia_name, port_no, total_fee, call_type, stime_span from tbl_ticket"),
              (storetest::Rows{{"", "2", "60.000000", "TH002", "00:01:01"}}));
}

// Covers both a path that does not exist and libm, a library that loads but is not the link
// library. In both cases Ready stays false, MainProcRun returns 0, and the other forwarders can be
// called without a ready library.
TEST(ConnCntl, WithoutAUsableLibraryEveryForwarderDoesNothing) {
    testsupport::TempDir dir;
    for (const std::string& path : {dir / "missing.so", std::string("libm.so.6")}) {
        CConnCntl conn(nullptr, "127.0.0.1", "", path);
        EXPECT_FALSE(conn.Ready()) << path;
        EXPECT_EQ(conn.MainProcRun(), 0);
        const std::uint8_t frame[3] = {1, 2, 3};
        conn.FindReq(nullptr);
        conn.InviteConnect(1);
        conn.FrameSend(1, frame, sizeof(frame));
    }
}

}  // namespace
