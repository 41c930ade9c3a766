/*
 * Tests CTicketDisposition, which writes off, re-prices or defers one ticket in a settlement's
 * list. Each test starts from phone 7's list, which holds a valid ticket and an invalid one
 * sharing csn 5, next to box B's ticket with the same csn. It checks the rows in tbl_ticket,
 * tbl_ticket_hist and tbl_sys_log and how the settlement's list and figures follow. Confirming
 * answers the disposition's confirmations with the value set in yes.
 */
#include "cashier/cticketdisposition.h"

#include "cashier/csettlement.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/socketrelay.h"

#include <gtest/gtest.h>

using storetest::Rows;
using storetest::TestDatabase;
using Result = CTicketDisposition::Result;
using Type = CTicketDisposition::Type;

namespace {

int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

class Confirming : public MessageRecorder {
public:
    // Records the question first, so its text appears among the recorded messages whatever the
    // answer is.
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return yes;
    }
    bool yes = true;
};

// Phone 7 on port 2 of box A, phone 8 on port 2 of box B; each booth has a ticket with csn 5, and
// booth A a second one with csn 5 (the box restarted its count) that is invalid. The three ways are
// the shop's seeded rows.
class Disposition : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Exec(
            "insert into tbl_phone (phone_id,eia_name,port_no) values (7,'A',2),(8,'B',2);"
            "insert into tbl_ticket (eia_name,port_no,csn,called,start_time,total_fee,valid_flag) values "
            "('A',2,5,'010','2026-01-02 10:00:00',120,1),('A',2,5,'011','2026-01-03 10:00:00',0,0),"
            "('B',2,5,'010','2026-01-02 10:00:00',300,1)"));
        // The fixture settlement is loaded before each test, because Apply acts on a ticket by its
        // index in that list.
        settlement_.SetPhone(7);
        ASSERT_TRUE(settlement_.LoadAll());
        ASSERT_EQ(settlement_.Tickets().size(), 2u);
    }
    Rows Tickets() {
        // The fee is cast to a signed integer so that expected rows compare as whole fen.
        return db_.Query(
            "select eia_name,csn,called,cast(total_fee as signed),valid_flag,pay_flag "
            "from tbl_ticket "
            "order by eia_name,called");
    }

    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    Confirming messages_;
    CSettlement settlement_{oper_, nullptr};
    // Declared after oper_ and messages_: members are initialised in declaration order.
    CTicketDisposition disposition_{oper_};
};

TEST_F(Disposition, AValidTicketIsOfferedOnlyNextCustomerAndBadDebt) {
    std::vector<CTicketDisposition::DealType> types;
    // For a valid ticket only two ways are offered. An invalid one also gets the new-fee way,
    // BT001, as the third type.
    ASSERT_TRUE(disposition_.LoadTypes(true, types));
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].code, "BT002");
    EXPECT_EQ(types[1].name, "置为呆死帐话单");
    ASSERT_TRUE(disposition_.LoadTypes(false, types));
    EXPECT_EQ(types.size(), 3u);
    EXPECT_EQ(CTicketDisposition::TypeOf("BT001"), Type::kNewFee);
    // An unknown code maps to kNone.
    EXPECT_EQ(CTicketDisposition::TypeOf("BT009"), Type::kNone);
}

TEST_F(Disposition, BadDebtMovesOnlyThatTicketOfThatBooth) {
    // Index 0 is the valid 010 ticket of 120 fen. It moves to the history with pay_flag 2, and the
    // log memo shows 1.2 yuan.
    ASSERT_EQ(disposition_.Apply(Type::kBadDebt, settlement_, 0, "", "op"), Result::kDone);
    EXPECT_EQ(Tickets(), (Rows{{"A", "5", "011", "0", "0", "0"}, {"B", "5", "010", "300", "1", "0"}}));
    EXPECT_EQ(db_.Query("select eia_name,csn,called,pay_flag from tbl_ticket_hist"),
              (Rows{{"A", "5", "010", "2"}}));
    EXPECT_EQ(db_.Query("select user_id,oper_type,memo from tbl_sys_log"),
              (Rows{{"op", "BT003", "置为呆死帐话单1.2元.话机:7,话单序号:5"}}))
        << "the write-off is logged under the operator, for his shift's takings";
    ASSERT_EQ(settlement_.Tickets().size(), 1u);
    EXPECT_EQ(settlement_.Tickets()[0].called, "011");
    // Only the invalid zero-fee ticket is left, so the call fee drops to 0.
    EXPECT_EQ(settlement_.Figs().callFee, Money());
}

TEST_F(Disposition, NewFeeIsWholeFenAndMakesTheTicketValid) {
    // Finds the invalid ticket's index from the loaded list, without assuming its order.
    const std::size_t invalid = settlement_.Tickets()[0].valid ? 1 : 0;
    struct Case {
        const char* text;
        Result result;
    } cases[] = {
        {"", Result::kAskFee}, {"-1", Result::kAskFee}, {"1.234", Result::kAskFee}, {"abc", Result::kAskFee}};
    for (const Case& c : cases) {
        EXPECT_EQ(disposition_.Apply(Type::kNewFee, settlement_, invalid, c.text, "op"), c.result) << c.text;
    }
    messages_.yes = false;
    EXPECT_EQ(disposition_.Apply(Type::kNewFee, settlement_, invalid, "0.70", "op"), Result::kDeclined);
    messages_.yes = true;
    // 0.70 becomes 70 fen and the ticket turns valid, so the sum is 120+70=190 fen.
    ASSERT_EQ(disposition_.Apply(Type::kNewFee, settlement_, invalid, "0.70", "op"), Result::kDone);
    EXPECT_EQ(Tickets(), (Rows{{"A", "5", "010", "120", "1", "0"},
                               {"A", "5", "011", "70", "1", "0"},
                               {"B", "5", "010", "300", "1", "0"}}));
    EXPECT_EQ(settlement_.Figs().callFee, Money::Fen(190));
    EXPECT_TRUE(settlement_.Tickets()[invalid].valid);
    // A valid ticket keeps the fee its tariff gave.
    EXPECT_EQ(disposition_.Apply(Type::kNewFee, settlement_, invalid, "9", "op"), Result::kNothing);
}

TEST_F(Disposition, NextCustomerChangesNothingAndIsNotPaidWithTheRest) {
    // Index 1 is the 011 ticket. It is held back for the next customer and stays unpaid, while 010
    // alone is paid for 1.20.
    ASSERT_EQ(disposition_.Apply(Type::kNextCustomer, settlement_, 1, "", "op"), Result::kDone);
    const Rows before = Tickets();
    EXPECT_EQ(before.size(), 3u);
    ASSERT_TRUE(settlement_.Compute("1.20", ""));
    ASSERT_EQ(settlement_.Complete("op1"), CSettlement::Outcome::kDone);
    EXPECT_EQ(Tickets(), (Rows{{"A", "5", "011", "0", "0", "0"}, {"B", "5", "010", "300", "1", "0"}}));
    EXPECT_EQ(db_.Query("select called,pay_flag from tbl_ticket_hist"), (Rows{{"010", "1"}}));
}

TEST_F(Disposition, AWriteOffWhoseCommitAnswerWasLostIsDoneOnceAndACutAtItsLogRowUndoesIt) {
    storetest::SocketRelay relay(db_.Socket());
    database_param param = db_.Param();
    SetDbParamText(param.unix_socket, relay.Socket());
    CDBOper oper(param, NoServiceStart);
    ASSERT_TRUE(oper.Connected());
    CSettlement settlement(oper, nullptr);
    settlement.SetPhone(7);
    ASSERT_TRUE(settlement.LoadAll());
    CTicketDisposition disposition(oper);

    // The write-off is committed but its answer is lost. Apply must still report it done, once,
    // and drop the ticket from the settlement's list.
    relay.LoseReplyTo("COMMIT");
    ASSERT_EQ(disposition.Apply(Type::kBadDebt, settlement, 0, "", "op"), Result::kDone);
    EXPECT_EQ(db_.Query("select called,pay_flag from tbl_ticket_hist"), (Rows{{"010", "2"}}));
    EXPECT_EQ(db_.Query("select user_id,memo from tbl_sys_log"),
              (Rows{{"op", "置为呆死帐话单1.2元.话机:7,话单序号:5"}}));
    ASSERT_EQ(settlement.Tickets().size(), 1u) << "the written-off ticket left the sum";
    EXPECT_EQ(settlement.Tickets()[0].called, "011");

    relay.LoseReplyTo("insert tbl_sys_log");
    // Index 0 is now the invalid 011 ticket. Cutting its log insert rolls the write-off back,
    // leaving the table, history, log and list as they were.
    EXPECT_EQ(disposition.Apply(Type::kBadDebt, settlement, 0, "", "op"), Result::kFailed);
    EXPECT_EQ(messages_.shown.back(), "error:把话单置为呆死帐话单失败!");
    EXPECT_EQ(Tickets(), (Rows{{"A", "5", "011", "0", "0", "0"}, {"B", "5", "010", "300", "1", "0"}}));
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_ticket_hist"), "1");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_sys_log"), "1");
    EXPECT_EQ(settlement.Tickets().size(), 1u);
}

}  // namespace
