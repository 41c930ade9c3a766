// New tariffs put to use while the boxes go on calling: k4200-link's "tariffs" command switches
// the running agent's engine, and what each call is charged shows which tables priced it.
#include "testsupport/dbtestsupport.h"
#include "tools/k4200-link/tests/linkinstance.h"

#include <gtest/gtest.h>

using namespace linktest;
using storetest::Rows;
using storetest::TestDatabase;

namespace {

// 010 has no rule, so a call is priced per started minute at the prefix's rate: 61 seconds
// cost two minutes, 60 fen at 0.30 yuan, 100 fen at 0.50.
TEST(TariffSwitch, CallsAreChargedByTheTariffsTheyStartedWithAndAFailedSwitchChangesNothing) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
        " (1, 'BOX-A', 0, '800'), (2, 'BOX-A', 1, '801'), (3, 'BOX-A', 2, '802');"
        "INSERT INTO tbl_cgrp (user_no, group_no, rate, address) VALUES ('010', 'TH003', 0.30, '北京');"));
    LinkInstance instance(db.Param());
    ChildProcess& link = instance.Start();
    ScriptedBox box("BOX-A", "127.0.0.2");
    ASSERT_TRUE(box.Link()) << link.Output();
    ASSERT_TRUE(link.WaitLine("state BOX-A 51", kWait)) << link.Output();
    const std::string start = BoxTime14(1);
    std::uint32_t csn = 0;
    auto send = [&](std::uint32_t serial, std::uint8_t port, std::uint8_t flag, std::uint32_t span) {
        ASSERT_TRUE(box.SendBill(MakeBill(++csn, serial, port, flag, "0101234", start, span)));
        ASSERT_EQ(box.NextBillAck(), csn);
    };

    // Call 701 begins on port 0 under the old prices; the owner raises the rate and switches.
    send(701, 0, BILL_FLAG_MIDDLE, 0);
    ASSERT_TRUE(db.Exec("UPDATE tbl_cgrp SET rate = 0.50 WHERE user_no = '010'"));
    std::size_t from = link.Lines();
    link.Send("tariffs");
    ASSERT_TRUE(link.WaitLine("tariffs switched prefixes=1", kWait, from)) << link.Output();
    // Call 702 begins on port 1 after it; both go on past the switch and end.
    send(702, 1, BILL_FLAG_MIDDLE, 0);
    send(701, 0, BILL_FLAG_MIDDLE, 30);
    send(701, 0, BILL_FLAG_END, 61);
    send(702, 1, BILL_FLAG_END, 61);

    // A switch that cannot read the tables leaves the prices in use and says why.
    ASSERT_TRUE(
        db.Exec("UPDATE tbl_cgrp SET rate = 0.90 WHERE user_no = '010';"
                "RENAME TABLE tbl_rule TO tbl_rule_gone"));
    from = link.Lines();
    link.Send("tariffs");
    ASSERT_TRUE(link.WaitLine("tariffs kept: 读表tbl_rule失败", kWait, from)) << link.Output();
    send(703, 2, BILL_FLAG_MIDDLE, 0);
    send(703, 2, BILL_FLAG_END, 61);

    ASSERT_TRUE(WaitScalar(db, "select count(*) from tbl_ticket", "3")) << link.Output();
    EXPECT_EQ(db.Query("select port_no, csn, round(total_fee), round(rate) from tbl_ticket order by port_no"),
              (Rows{{"0", "701", "60", "30"}, {"1", "702", "100", "50"}, {"2", "703", "100", "50"}}));
}

}  // namespace
