// The cashier's lock commands with a stand-in box over the real link library in a private network
// namespace: the close command of a settlement of a booth in a call, and the open command after a
// deposit or a partial refund (never after a full refund).
#include "booths/iportmonitor.h"
#include "cashier/cprechargemgrcore.h"
#include "cashier/csettlement.h"
#include "link/ceiatable.h"
#include "monitor/tests/monitorrig.h"
#include "store/cdboper.h"
#include "testsupport/childprocess.h"

#include <gtest/gtest.h>

using namespace monitortest;
using storetest::TestDatabase;

namespace {

// This is the upper bound for each wait on the box process or the rig. A wait returns early once
// its condition holds.
constexpr auto kWait = std::chrono::milliseconds(20000);

// The service starter handed to CDBOper returns 0 without starting anything.
int NoServiceStart(std::string*) {
    return 0;
}

// The core of the rig as the cashier sees it; the port states are those the core reported.
class RigMonitor : public IPortMonitor {
public:
    explicit RigMonitor(MonitorRig& rig) : rig_(rig) {}
    bool IsOnline(const std::string& eiaName) const override { return rig_.Monitor().IsOnline(eiaName); }
    bool LockPort(const std::string& eiaName, int port, bool lock) override {
        return rig_.Monitor().LockPort(eiaName, port, lock);
    }
    bool LockEia(const std::string& eiaName, bool lock) override {
        return rig_.Monitor().LockEia(eiaName, lock);
    }
    bool LockAllEia(bool lock) override { return rig_.Monitor().LockAllEia(lock); }
    bool InitData() override { return rig_.Monitor().InitData(); }
    void DrainEvents() override { rig_.Monitor().DrainEvents(); }
    void Tick() override { rig_.Monitor().Tick(); }
    void LookForMissingBoxes() override { rig_.Monitor().LookForMissingBoxes(); }
    void Warning(const std::string& text, bool insert) override { rig_.Monitor().Warning(text, insert); }
    void ClearWarnings() override { rig_.Monitor().ClearWarnings(); }
    const std::deque<std::string>& Warnings() const override { return rig_.Monitor().Warnings(); }
    const std::vector<PhoneRow>& Phones() const override { return rig_.Monitor().Phones(); }
    // Looks the phone up in the states the rig's view recorded from the core's reports. The result
    // is nullptr when nothing has been reported for that phone yet.
    const PortState* StateOf(int phoneId) const override {
        const auto found = rig_.View().states.find(phoneId);
        return found == rig_.View().states.end() ? nullptr : &found->second;
    }
    const std::vector<CallTicket>& Pool() const override { return rig_.Monitor().Pool(); }
    int BoxCount() const override { return rig_.Monitor().BoxCount(); }
    std::size_t PhoneCount() const override { return rig_.Monitor().Phones().size(); }
    void BoxAdded(const std::string& eiaName, bool connect) override {
        rig_.Monitor().BoxAdded(eiaName, connect);
    }
    void BoxRemoved(const std::string& eiaName, int portCount) override {
        rig_.Monitor().BoxRemoved(eiaName, portCount);
    }
    void PhoneAdded(const std::string& eiaName, int port, int phoneId) override {
        rig_.Monitor().PhoneAdded(eiaName, port, phoneId);
    }
    void PhoneRemoved(int phoneId) override { rig_.Monitor().PhoneRemoved(phoneId); }

private:
    // Held by reference, so the rig must outlive this adapter.
    MonitorRig& rig_;
};

// Seeds phone 11 on port 0 of BOX-A with one valid ticket of 90 and a CZ002 payment record of
// 1000, so the settlement has something to settle.
TEST(SettlementLink, AnOffHookBoothIsClosedOnlyWhenTheCashierSaysYes) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (11, 'BOX-A', 0, '801');"
        "INSERT INTO tbl_ticket (eia_name,port_no,csn,called,start_time,total_fee,valid_flag) VALUES "
        "('BOX-A',0,1,'010','2024-05-01 10:00:00',90,1);"
        "INSERT INTO tbl_pay_record (user_csn,user_id,phone_id,imprest_fee,oper_date,oper_mode) VALUES "
        "('op2024050100001','op',11,1000,'2024-05-01 08:00:00','CZ002')"));
    auto box = std::make_unique<ChildProcess>(EIABOX_PROGRAM, std::vector<std::string>{"BOX-A,127.0.0.2,8"});
    ASSERT_TRUE(box->WaitLine("BOX-A ! ready", kWait)) << box->Output();
    MonitorRig rig(db, {.libraryPath = PORTWIRE_LIBRARY, .realClock = true});
    ASSERT_TRUE(rig.Monitor().InitData());
    // Waits until the core both sees the box online and has reported a state for phone 11;
    // otherwise StateOf would return nullptr.
    ASSERT_TRUE(
        rig.Pump([&] { return rig.Monitor().IsOnline("BOX-A") && rig.View().states.count(11); }, kWait))
        << box->Output();
    // Port 0 is opened, then the box is told the handset of port 0 is lifted. The pump waits until
    // the core reports state 1 and lock '1' for phone 11.
    ASSERT_TRUE(rig.Monitor().LockPort("BOX-A", 0, false));
    box->Send("offhook BOX-A 0");
    ASSERT_TRUE(rig.Pump(
        [&] { return rig.View().states[11].state == 1 && rig.View().states[11].lock == '1'; }, kWait))
        << box->Output();

    RigMonitor monitor(rig);
    CDBOper oper(db.Param(), NoServiceStart);
    CSettlement settlement(oper, &monitor);
    // With auto-lock on and the booth off hook, OffHookQuestion is expected to ask the cashier
    // before completing.
    settlement.SetAutoLock(true);
    settlement.SetPhone(11);
    ASSERT_TRUE(settlement.LoadAll());
    EXPECT_TRUE(settlement.OffHookQuestion());
    // Box lines written before this point are skipped, so only commands caused by the cancelled
    // completion are counted.
    std::size_t from = box->Lines();
    EXPECT_EQ(settlement.Complete("op", CSettlement::OffHookAnswer::kCancel),
              CSettlement::Outcome::kCancelled);
    // Pumps for half a second with a condition that never holds. This gives any lock command time
    // to reach the box before its absence is checked.
    rig.Pump([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(box->LinesWith("< lock port=", from).empty()) << box->Output();
    // A cancelled completion leaves the payment record's mode at CZ002.
    EXPECT_EQ(db.Scalar("select oper_mode from tbl_pay_record"), "CZ002");

    EXPECT_TRUE(settlement.OffHookQuestion());
    from = box->Lines();
    // Answering kLock completes the settlement: the box logs a lock of port 0, and the record's
    // mode becomes CZ006.
    EXPECT_EQ(settlement.Complete("op", CSettlement::OffHookAnswer::kLock), CSettlement::Outcome::kDone);
    EXPECT_TRUE(rig.Pump([&] { return !box->LinesWith("BOX-A < lock port=0", from).empty(); }, kWait))
        << box->Output();
    EXPECT_EQ(db.Scalar("select oper_mode from tbl_pay_record"), "CZ006");
    EXPECT_TRUE(settlement.TakeMessages().empty());
}

// Phone 11 on BOX-A starts with no tickets and no payment. Each step notes the box's line count
// first, then looks for an unlock of port 0 logged after it.
TEST(SettlementLink, APrepaidBoothIsOpenedAfterADepositOrPartialRefundButNotAfterAFullRefund) {
    TestDatabase db;
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 1, 8);"
        "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES (11, 'BOX-A', 0, '801');"));
    auto box = std::make_unique<ChildProcess>(EIABOX_PROGRAM, std::vector<std::string>{"BOX-A,127.0.0.2,8"});
    ASSERT_TRUE(box->WaitLine("BOX-A ! ready", kWait)) << box->Output();
    MonitorRig rig(db, {.libraryPath = PORTWIRE_LIBRARY, .realClock = true});
    ASSERT_TRUE(rig.Monitor().InitData());
    ASSERT_TRUE(rig.Pump([&] { return rig.Monitor().IsOnline("BOX-A"); }, kWait)) << box->Output();

    RigMonitor monitor(rig);
    CDBOper oper(db.Param(), NoServiceStart);
    CPreChargeMgrCore core(oper, &monitor);
    // True when the box logged an unlock of port 0 after line from.
    auto opened = [&](std::size_t from) { return !box->LinesWith("BOX-A < unlock port=0", from).empty(); };

    std::size_t from = box->Lines();
    ASSERT_EQ(core.AddPreCharge("4.35", "11", "op"), CPreChargeMgrCore::Outcome::kDone);
    EXPECT_TRUE(rig.Pump([&] { return opened(from); }, kWait)) << "a deposit opens the booth\n" << box->Output();

    from = box->Lines();
    // Refunding the whole 4.35 leaves a CZ004 record with imprest_fee 0. The 700 ms pump gives any
    // unlock time to arrive before checking that none came.
    ASSERT_EQ(core.ReducePreCharge("4.35", "11", "op"), CPreChargeMgrCore::Outcome::kDone);
    rig.Pump([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_FALSE(opened(from)) << "a full refund opened the booth\n" << box->Output();
    EXPECT_EQ(db.Query("select oper_mode, imprest_fee from tbl_pay_record"), (storetest::Rows{{"CZ004", "0"}}));

    // The deposit of 10 happens before from is taken, so its own unlock is not counted for the
    // partial refund.
    ASSERT_EQ(core.AddPreCharge("10", "11", "op"), CPreChargeMgrCore::Outcome::kDone);
    from = box->Lines();
    ASSERT_EQ(core.ReducePreCharge("2.50", "11", "op"), CPreChargeMgrCore::Outcome::kDone);
    EXPECT_TRUE(rig.Pump([&] { return opened(from); }, kWait)) << "a partial refund opens the booth\n"
                                                                << box->Output();
    // 10 minus 2.50 leaves 750 on the CZ005 record, so the amount is stored in hundredths.
    EXPECT_EQ(db.Scalar("select imprest_fee from tbl_pay_record where oper_mode = 'CZ005'"), "750");
}

}  // namespace
