// The price quote at the counter against the fee the counter stores for the same call.
#include "monitor/cportmonitorbinding.h"
#include "monitor/tests/monitorrig.h"
#include "tariff/ratequery.h"

#include <gtest/gtest.h>

namespace {

using namespace monitortest;

// The connection BOX-A is linked on. Bill must name the same number, or the bill does not reach
// this box.
constexpr std::int16_t kConn = 3;

TEST(PriceQuote, TheQuoteIsTheFeeTheCounterStoresForTheSameCall) {
    storetest::TestDatabase db;
    SeedTariff(db);
    // 020 has no rule (per minute at its own rate), a mobile segment with a rule of its own, and
    // anything else at the default rate.
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('020', 'TH004', 0.25, '广州'),"
        "('1391234', 'TH006', 0.4, '上海移动');"
        "INSERT INTO tbl_formula VALUES (2, 60, 1, 0.3, 60, 1, 0.3, 1);"
        "INSERT INTO tbl_rule VALUES ('TH006', 2);"
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (1, 'BOX-A', 0, '8001')"));
    // Default options: no link library and the test clock, so bills arrive only through rig.Bill.
    MonitorRig rig(db);
    ASSERT_TRUE(rig.Monitor().InitData());
    rig.LinkBox("BOX-A", kConn, true);
    struct Case {
        const char* called;
        std::uint32_t seconds;
        CRate::RatingPath path;
    };
    // One or more cases per rating path. Prefix 010 is tried over four minutes and under one. 61 s
    // of 020 starts a second minute. 1391234 reaches formula 2 through TH006's rule. 0755 has no
    // prefix row, so it falls to the default rate.
    const Case cases[] = {
        {"01088886666", 250, CRate::RatingPath::Formula},   {"01088886666", 30, CRate::RatingPath::Formula},
        {"02066668888", 61, CRate::RatingPath::PerMinute},  {"13912345678", 125, CRate::RatingPath::Formula},
        {"07551234567", 179, CRate::RatingPath::DefaultNoPrefix},
    };
    std::uint32_t csn = 1;
    for (const Case& c : cases) {
        // A distinct start per ticket: csn 1 gives "2024-03-01 10:01:00". This holds only while
        // csn stays a single digit.
        const std::string start = "2024-03-01 10:0" + std::to_string(csn) + ":00";
        rig.Bill(kConn, MakeBill(csn, 0, BILL_FLAG_END, c.called, start, c.seconds));
        const storetest::Rows stored =
            db.Query("select total_fee,rate,counter,call_type from tbl_ticket where csn=" + std::to_string(csn));
        ++csn;
        CallTicket rated;
        CRate::RatingDetail detail;
        ASSERT_NE(rig.Monitor().Agent(), nullptr);
        // The quote knows only the called number and the length. Each stored column must still
        // equal what it rates, and detail.path must match the case.
        rig.Monitor().Agent()->QuoteCall(ratequery::EndedCall(c.called, c.seconds), rated, &detail);
        ASSERT_EQ(stored.size(), 1u) << c.called << " " << c.seconds;
        EXPECT_DOUBLE_EQ(std::stod(stored[0][0]), rated.total_fee) << c.called << " " << c.seconds;
        EXPECT_DOUBLE_EQ(std::stod(stored[0][1]), rated.rate) << c.called;
        EXPECT_EQ(stored[0][2], std::to_string(rated.counter)) << c.called;
        EXPECT_EQ(stored[0][3], rated.call_type) << c.called;
        EXPECT_EQ(detail.path, c.path) << c.called;
    }
}

}  // namespace
