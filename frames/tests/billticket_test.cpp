/*
 * Tests BillToTicket on bills built in code or passed through the receive path: which fields the
 * ticket copies, how times are reformatted, how the frame kind follows from duration and flag and
 * is traced, how texts are cut, and how the fee percentage is applied.
 */
#include "frames/billticket.h"
#include "frames/framecodec.h"
#include "frames/framereceive.h"
#include "frames/tests/framestestutil.h"

#include <gtest/gtest.h>

using namespace framestest;

namespace {

// ulCsn and ulBillCsn differ so a test can tell which one the ticket keeps; a nonzero span with
// BILL_FLAG_END makes it a closing bill.
CommFrameBill EndBill() {
    CommFrameBill bill;
    bill.ulCsn = 900;
    bill.ulBillCsn = 1234;
    bill.usEIA_no = 3;
    bill.usPortNo = 7;
    bill.usValidFlag = BILL_FLAG_END;
    SetFieldText(bill.szCaller, "8001");
    SetFieldText(bill.szCalled, "01066778899");
    SetFieldText(bill.stStartTime, "20240301120000");
    SetFieldText(bill.stEndTime, "20240301120205");
    bill.ulTimeSpan = 125;
    bill.ulTotalCount = 3;
    bill.ulTotalFee = 150;
    return bill;
}

TEST(BillTicket, EndBillFromTheWireBecomesAZeroFilledTicket) {
    const FrameBytes wire = EncodeBillFrame({1, MPE_BILL, HOST_PROCESSOR_ID, MPE_HOST, 0},
                                            {255, 255, CMD_BILL}, EndBill(), ByteOrder::Network);
    // The bill is encoded in network order and received as the program would receive it, so the
    // ticket comes from the converted copy.
    Decoded<ReceivedFrame> received = ReceiveFrame(wire, RecordingSink::Quiet());
    ASSERT_TRUE(received.Ok());
    Decoded<CommFrameBill> bill = DecodeBill(received.value.bytes, ByteOrder::Host);
    ASSERT_TRUE(bill.Ok());
    RecordingSink sink(1);
    const CallTicket t = BillToTicket(bill.value, 100, sink);

    EXPECT_EQ(t.csn, 1234u) << "the ticket keeps the box's bill serial, not the message csn";
    EXPECT_EQ(t.eia_no, 3);
    EXPECT_EQ(t.port_no, 7);
    EXPECT_EQ(t.valid_flag, 1);
    EXPECT_STREQ(t.caller, "8001");
    EXPECT_STREQ(t.called, "01066778899");
    // The 14 characters 20240301120000 are regrouped with separators into 2024-03-01 12:00:00.
    EXPECT_STREQ(t.start_time, "2024-03-01 12:00:00");
    EXPECT_STREQ(t.end_time, "2024-03-01 12:02:05");
    EXPECT_EQ(t.time_span, 125u);
    EXPECT_EQ(t.counter, 3u);
    EXPECT_EQ(t.total_fee, 150.0);
    EXPECT_EQ(t.frame_kind, EIA_BILL_ACCOUNT_OFF);
    // What the bill does not carry stays empty for the agent and the rating.
    for (const char* empty : {t.eia_name, t.recv_time, t.stime_span, t.call_type, t.address})
        EXPECT_STREQ(empty, "");
    EXPECT_EQ(t.rate, 0.0);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"level_01| EIA_BILL_ACCOUNT_OFF"});
}

TEST(BillTicket, FrameKindByDurationAndFlag) {
    struct Case {
        std::uint32_t span;
        std::uint8_t flag;
        std::uint8_t kind;
        const char* traced;
    };
    // Span 0 gives EIA_BILL_ACCOUNT_ON whatever the flag; otherwise BILL_FLAG_MIDDLE gives the
    // middle frame, BILL_FLAG_END gives OFF, and any other flag gives EIA_BILL_ACCOUNT_NONE with
    // no trace line.
    const Case cases[] = {
        {0, BILL_FLAG_END, EIA_BILL_ACCOUNT_ON, "level_01| EIA_BILL_ACCOUNT_ON"},
        {0, BILL_FLAG_MIDDLE, EIA_BILL_ACCOUNT_ON, "level_01| EIA_BILL_ACCOUNT_ON"},
        {0, 3, EIA_BILL_ACCOUNT_ON, "level_01| EIA_BILL_ACCOUNT_ON"},
        {60, BILL_FLAG_MIDDLE, EIA_BILL_ACCOUNT_MIDDLE_FRAME, "level_01| EIA_BILL_ACCOUNT_MIDDLE_FRAME"},
        {60, BILL_FLAG_END, EIA_BILL_ACCOUNT_OFF, "level_01| EIA_BILL_ACCOUNT_OFF"},
        {60, 3, EIA_BILL_ACCOUNT_NONE, nullptr},
        {60, 0, EIA_BILL_ACCOUNT_NONE, nullptr},
    };
    for (const Case& c : cases) {
        CommFrameBill bill = EndBill();
        bill.ulTimeSpan = c.span;
        bill.usValidFlag = c.flag;
        RecordingSink sink(1);
        const CallTicket t = BillToTicket(bill, 100, sink);
        EXPECT_EQ(t.frame_kind, c.kind) << c.span << "/" << int(c.flag);
        EXPECT_EQ(t.valid_flag, c.flag) << "the flag is passed on as it came";
        // A case with no traced text expects the sink to stay empty.
        EXPECT_EQ(sink.lines, c.traced ? std::vector<std::string>{c.traced} : std::vector<std::string>{});
    }
}

TEST(BillTicket, TextsAreCutTo19Characters) {
    CommFrameBill bill = EndBill();
    std::fill(std::begin(bill.szCaller), std::end(bill.szCaller), 'C');  // 20 bytes, no NUL
    SetFieldText(bill.szCalled, "0123456789012345678901234");            // 25 digits
    // Both texts are cut to 19 characters; the caller's 20 bytes carry no NUL, so the cut also
    // bounds the read.
    const CallTicket t = BillToTicket(bill, 100, RecordingSink::Quiet());
    EXPECT_STREQ(t.caller, "CCCCCCCCCCCCCCCCCCC");
    EXPECT_STREQ(t.called, "0123456789012345678");

    std::fill(std::begin(bill.stStartTime), std::end(bill.stStartTime), '7');  // no NUL
    // The start time's 15 bytes hold no NUL; its first 14 characters are regrouped as they are,
    // giving 19 characters.
    EXPECT_STREQ(BillToTicket(bill, 100, RecordingSink::Quiet()).start_time, "7777-77-77 77:77:77");
}

TEST(BillTicket, FeePercentageIsAppliedWithoutOverflow) {
    CommFrameBill bill = EndBill();
    // At 100 percent a fee of 4000000000 comes back unchanged, though 4000000000 × 100 does not
    // fit in 32 bits.
    bill.ulTotalFee = 4000000000u;
    EXPECT_EQ(BillToTicket(bill, 100, RecordingSink::Quiet()).total_fee, 4000000000.0);
    bill.ulTotalFee = 155;
    // 155 × 50 / 100 is 77.5, kept as 77.
    EXPECT_EQ(BillToTicket(bill, 50, RecordingSink::Quiet()).total_fee, 77.0) << "whole units, rounded down";
}

}  // namespace
