// Boxes and phones set up through the core, against a real database and the real port monitor
// core (without a link library: what the monitor shows is its tiles and its box table).
#include "monitor/cportmonitorbinding.h"
#include "monitor/tests/monitorrig.h"
#include "setup/ceiasetup.h"
#include "setup/cphonesetup.h"
#include "setup/cportbatch.h"
#include "store/cdboper.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

using monitortest::MonitorRig;
using monitortest::RecordingView;
using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Handed to CDBOper as its service starter; returns 0 and leaves the string alone.
int NoServiceStart(std::string*) {
    return 0;
}

// Records each confirmation as the recorder does, then answers yes, so deletes go ahead.
class Answering : public MessageRecorder {
public:
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return true;
    }
};

class SetupCore : public ::testing::Test {
protected:
    // One 8-port box BOX-A with phones 1, 2 and 3 on ports 0, 1 and 2; the monitor loads them as
    // its tiles.
    void SetUp() override {
        ASSERT_TRUE(
            db_.Exec("INSERT INTO tbl_eia_info (eia_name, comm_no, port_num) VALUES ('BOX-A', 0, 8);"
                     "INSERT INTO tbl_phone (phone_id, eia_name, port_no, phone_num) VALUES"
                     " (1, 'BOX-A', 0, '801'), (2, 'BOX-A', 1, '802'), (3, 'BOX-A', 2, '803');"));
        ASSERT_TRUE(monitor_.InitData());
        ASSERT_TRUE(oper_.Connected());
    }

    // Phone ids the monitor holds, in its order.
    std::vector<int> Tiles() const {
        std::vector<int> ids;
        for (const PhoneRow& phone : monitor_.Phones()) ids.push_back(phone.phone_id);
        return ids;
    }
    // The count comes back as text, as the database returns it.
    std::string Count(const std::string& table) { return db_.Scalar("select count(*) from " + table); }
    // n boxes of 32 ports named BOX-<i>, each with phones on its first perBox ports, ids from 100.
    void AddFullBoxes(int n, int perBox) {
        // Ids 100 + b*32 + p keep boxes apart: box 1, port 0 is 132.
        for (int b = 0; b < n; ++b) {
            const std::string name = "'BOX-" + std::to_string(b) + "'";
            ASSERT_TRUE(db_.Exec("INSERT INTO tbl_eia_info VALUES (" + name + ", 0, 32)"));
            for (int p = 0; p < perBox; ++p) {
                ASSERT_TRUE(db_.Exec("INSERT INTO tbl_phone VALUES (" + std::to_string(100 + b * 32 + p) +
                                     ", " + name + ", " + std::to_string(p) + ", '')"));
            }
        }
        // The monitor reloads, so its phone count includes the new rows.
        ASSERT_TRUE(monitor_.InitData());
    }

    TestDatabase db_;
    MonitorRig rig_{db_};
    RecordingView view_;
    // The monitor the setup cores tell; it is not the rig's own core.
    CPortMonitorBinding monitor_{view_, db_.Param(), rig_.AgentOpts()};
    CDBOper oper_{db_.Param(), NoServiceStart};
    Answering messages_;
};

TEST_F(SetupCore, BoxesAreRefusedInTheDesignedOrderAndNothingIsWritten) {
    // RT001 is a code other than the cashier's, so changes are allowed.
    CEiaSetup boxes(oper_, monitor_, "RT001");
    ASSERT_TRUE(boxes.LoadTypes());
    ASSERT_TRUE(boxes.LoadBoxes());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // BOX-A's 8 ports match the type named 8口EIA.
    EXPECT_EQ(boxes.Boxes()[0].typeName, "8口EIA");

    // Each case trips exactly one check, in Add's order: empty serial, empty type, then a serial
    // that trims to the existing box.
    const struct {
        const char* serial;
        const char* type;
        const char* shown;
        CEiaSetup::Field focus;
    } cases[] = {
        {"  ", "8口EIA", "info:EIA设备序列号不能为空,请输入!", CEiaSetup::Field::kSerial},
        {"BOX-N", "", "info:EIA类型不能为空,请选择!", CEiaSetup::Field::kType},
        {" BOX-A ", "16口EIA", "info:该EIA已经存在,请修改EIA设备序列号!", CEiaSetup::Field::kSerial},
    };
    for (const auto& c : cases) {
        messages_.shown.clear();
        const CEiaSetup::Outcome outcome = boxes.Add(c.serial, c.type);
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.focus, c.focus);
        EXPECT_EQ(messages_.shown, std::vector<std::string>{c.shown});
    }
    // No refusal wrote a row.
    EXPECT_EQ(Count("tbl_eia_info"), "1");

    // Fifteen more fill the shop; the seventeenth is refused before anything is written.
    for (int i = 2; i <= 16; ++i) {
        // The quote in each serial goes through Escape and is read back below as BOX''16 in SQL.
        ASSERT_TRUE(boxes.Add("BOX'" + std::to_string(i), "8口EIA").saved) << i;
    }
    // Each successful add reached the monitor: 1 + 15 = 16 boxes.
    EXPECT_EQ(monitor_.BoxCount(), 16);
    EXPECT_EQ(db_.Scalar("select port_num from tbl_eia_info where eia_name='BOX''16'"), "8");
    messages_.shown.clear();
    // The limit message comes before any insert, so the table stays at 16.
    EXPECT_FALSE(boxes.Add("BOX-17", "8口EIA").saved);
    EXPECT_EQ(messages_.shown, std::vector<std::string>{"error:不能超过最大EIA数16个"});
    EXPECT_EQ(Count("tbl_eia_info"), "16");
}

TEST_F(SetupCore, ABoxTypeCannotShrinkBelowAPortInUse) {
    // Phone 3 moves to port 12 on a 16-port box, so any type with fewer than 13 ports must be
    // refused.
    ASSERT_TRUE(
        db_.Exec("UPDATE tbl_eia_info SET port_num=16 WHERE eia_name='BOX-A';"
                 "UPDATE tbl_phone SET port_no=12 WHERE phone_id=3"));
    CEiaSetup boxes(oper_, monitor_, "RT001");
    ASSERT_TRUE(boxes.LoadTypes());
    EXPECT_FALSE(boxes.Modify("BOX-A", "8口EIA").saved);
    EXPECT_EQ(messages_.shown,
              std::vector<std::string>{"info:该EIA的端口位置12上有话机,EIA类型的端口数不能小于13!"});
    // The refused change left the box at 16 ports.
    EXPECT_EQ(db_.Scalar("select port_num from tbl_eia_info"), "16");
    EXPECT_TRUE(boxes.Modify("BOX-A", "32口EIA").saved);
    EXPECT_EQ(db_.Scalar("select port_num from tbl_eia_info"), "32");
}

TEST_F(SetupCore, DeletingABoxRemovesItsPhonesAndTilesUnlessMoneyIsOpen) {
    // BOX-B with phone 9, and an unpaid ticket on BOX-A port 2, which is phone 3's place.
    ASSERT_TRUE(
        db_.Exec("INSERT INTO tbl_eia_info VALUES ('BOX-B', 0, 8);"
                 "INSERT INTO tbl_phone VALUES (9, 'BOX-B', 0, '');"
                 "INSERT INTO tbl_ticket (eia_name, port_no, csn, called, start_time, pay_flag)"
                 " VALUES ('BOX-A', 2, 1, '010', '2026-01-01 10:00:00', '0')"));
    ASSERT_TRUE(monitor_.InitData());
    CEiaSetup boxes(oper_, monitor_, "RT001");
    ASSERT_TRUE(boxes.LoadTypes());
    ASSERT_TRUE(boxes.LoadBoxes());

    // Phones 1 and 2 are free; phone 3's ticket stops the delete and every tile stays.
    EXPECT_FALSE(boxes.Delete("BOX-A"));
    EXPECT_EQ(messages_.shown.back(), "info:话机3还有未结清的话单,请先结账!");
    EXPECT_EQ(Tiles(), (std::vector<int>{1, 2, 3, 9}));

    // With the ticket paid the delete goes through, and the confirmation is the last message
    // shown.
    ASSERT_TRUE(db_.Exec("UPDATE tbl_ticket SET pay_flag='1'"));
    ASSERT_TRUE(boxes.Delete("BOX-A"));
    EXPECT_EQ(messages_.shown.back(), "confirm:是否确认删除!");
    EXPECT_EQ(Tiles(), std::vector<int>{9});
    // The left join shows BOX-B alone with its phone: BOX-A went together with its phones.
    EXPECT_EQ(db_.Query("select eia_name, phone_id from tbl_eia_info left join tbl_phone using (eia_name)"),
              (Rows{{"BOX-B", "9"}}));
    EXPECT_EQ(monitor_.BoxCount(), 1);
}

TEST_F(SetupCore, PhonesAreCheckedInTheDesignedOrder) {
    CPhoneSetup phones(oper_, monitor_, "RT001");
    // The cases follow Check's order, then Add's duplicate tests; the last is a Modify of phone 3
    // onto port 1, which phone 2 holds.
    const struct {
        CPhoneSetup::Input input;
        bool adding;
        const char* shown;
        CPhoneSetup::Field focus;
    } cases[] = {
        {{"", "BOX-A", "5", ""}, true, "info:话机编号不能为空,请输入!", CPhoneSetup::Field::kPhoneId},
        {{"", "BOX-A", "5", ""}, false, "info:请先选择要修改的话机!", CPhoneSetup::Field::kPhoneId},
        {{"7", " ", "5", ""}, true, "info:所属EIA设备号不能为空,请选择!", CPhoneSetup::Field::kEia},
        {{"7", "BOX-A", "", ""}, true, "info:端口位置不能为空,请输入!", CPhoneSetup::Field::kPortNo},
        {{"7", "BOX-A", "8", ""}, true, "info:该EIA支持的端口位置范围为0~7", CPhoneSetup::Field::kPortNo},
        {{"2", "BOX-A", "5", ""}, true, "info:话机编号重复,请修改话机编号!", CPhoneSetup::Field::kPhoneId},
        {{"7", "BOX-A", "1", ""}, true, "info:端口位置重复,请修改端口位置!", CPhoneSetup::Field::kPortNo},
        {{"3", "BOX-A", "1", ""}, false, "info:端口位置重复,请修改端口位置!", CPhoneSetup::Field::kPortNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        messages_.shown.clear();
        const CPhoneSetup::Outcome outcome = c.adding ? phones.Add(c.input) : phones.Modify(c.input);
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.focus, c.focus);
        EXPECT_EQ(messages_.shown, std::vector<std::string>{c.shown});
    }
    // No case wrote a row.
    EXPECT_EQ(Count("tbl_phone"), "3");

    // Port 7 is the last of an 8-port box; the number keeps its leading zero.
    ASSERT_TRUE(phones.Add({" 7 ", "BOX-A", "7", "0101234567"}).saved);
    EXPECT_EQ(db_.Scalar("select phone_num from tbl_phone where phone_id=7"), "0101234567");
    EXPECT_EQ(Tiles(), (std::vector<int>{1, 2, 3, 7}));
    EXPECT_EQ(phones.Phones().back().phone_num, "0101234567");

    // Moved to another port: the tile follows at once.
    ASSERT_TRUE(phones.Modify({"7", "BOX-A", "6", "0101234567"}).saved);
    // Only the binding's core was told; the rig's core never sees setup changes.
    EXPECT_EQ(rig_.Monitor().PhoneAt("BOX-A", 6), -1) << "the rig's own core is not the one told";
    EXPECT_EQ(monitor_.Core().PhoneAt("BOX-A", 6), 7);
    // Port 7 is free again after the move.
    EXPECT_EQ(monitor_.Core().PhoneAt("BOX-A", 7), -1);

    // A full box takes no more.
    ASSERT_TRUE(
        db_.Exec("INSERT INTO tbl_phone VALUES (4,'BOX-A',3,''),(5,'BOX-A',4,''),(6,'BOX-A',5,''),"
                 "(8,'BOX-A',7,'')"));
    // Now 8 phones fill the 8 ports, so Add stops at the box-full test before the port is judged.
    messages_.shown.clear();
    EXPECT_FALSE(phones.Add({"10", "BOX-A", "0", ""}).saved);
    EXPECT_EQ(messages_.shown, std::vector<std::string>{"info:增加失败:超过EIA最大支持话机数!"});
}

TEST_F(SetupCore, ARejectedPhoneShowsTheFailureAndGetsNoTile) {
    // The trigger makes every insert into tbl_phone fail on the server.
    ASSERT_TRUE(
        db_.Exec("CREATE TRIGGER refuse_phone BEFORE INSERT ON tbl_phone FOR EACH ROW"
                 " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    CPhoneSetup phones(oper_, monitor_, "RT001");
    EXPECT_FALSE(phones.Add({"7", "BOX-A", "5", "805"}).saved);
    EXPECT_EQ(messages_.shown, std::vector<std::string>{"error:增加话机失败!"});

    messages_.shown.clear();
    CPortBatch batch(oper_, monitor_, "BOX-A", 8, "RT001");
    CPortBatch::Plan plan;
    ASSERT_TRUE(batch.Prepare(plan));
    // Two phones, ids 20 and 21, from port 5: both inserts fail, so each gets a note and neither
    // gets a tile.
    const CPortBatch::Outcome outcome = batch.AddPortToEIA({"2", "20", "5", ""});
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.added, 0);
    // All notes arrive in one error box, one per line.
    EXPECT_EQ(messages_.shown, std::vector<std::string>{"error:话机20增加失败!\n话机21增加失败!"});
    EXPECT_EQ(Tiles(), (std::vector<int>{1, 2, 3}));
}

TEST_F(SetupCore, DeletingAPhoneWithABalanceIsRefused) {
    // Phone 2 gets a prepaid amount of 500 in the pay records.
    ASSERT_TRUE(
        db_.Exec("INSERT INTO tbl_pay_record (user_csn, phone_id, imprest_fee, oper_mode)"
                 " VALUES ('S1', 2, 500, 'CZ002')"));
    CPhoneSetup phones(oper_, monitor_, "RT001");
    EXPECT_FALSE(phones.Delete("2"));
    EXPECT_EQ(messages_.shown.back(), "info:话机2还有预存款,请先退还!");
    // Phone 3 has neither tickets nor a balance.
    EXPECT_TRUE(phones.Delete("3"));
    EXPECT_EQ(Tiles(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Count("tbl_phone"), "2");
}

TEST_F(SetupCore, TheCashierProfileChangesNothing) {
    CEiaSetup boxes(oper_, monitor_, "RT002");
    ASSERT_TRUE(boxes.LoadTypes());
    CPhoneSetup phones(oper_, monitor_, "RT002");
    CPortBatch batch(oper_, monitor_, "BOX-A", 8, "RT002");
    CPortBatch::Plan plan;
    ASSERT_TRUE(batch.Prepare(plan));
    // Each of the five calls reaches the rights check once: the entries are valid and the deletes
    // are confirmed.
    EXPECT_FALSE(boxes.Add("BOX-N", "8口EIA").saved);
    EXPECT_FALSE(boxes.Delete("BOX-A"));
    EXPECT_FALSE(phones.Add({"7", "BOX-A", "5", ""}).saved);
    EXPECT_FALSE(phones.Delete("1"));
    EXPECT_FALSE(batch.AddPortToEIA({"1", "7", "5", ""}).done);
    EXPECT_EQ(
        std::count(messages_.shown.begin(), messages_.shown.end(), "info:当前操作员没有设置EIA和话机的权限!"),
        5);
    // The counts are strings, so 1 box and 3 phones join to "13".
    EXPECT_EQ(Count("tbl_eia_info") + Count("tbl_phone"), "13");
}

TEST_F(SetupCore, ABatchAsksForAtMostTheRoomLeftAndNumbersKeepTheirWidth) {
    CPortBatch batch(oper_, monitor_, "BOX-A", 8, "RT001");
    CPortBatch::Plan plan;
    ASSERT_TRUE(batch.Prepare(plan));
    // 3 phones on ports 0 to 2 with ids 1 to 3 give these proposals.
    EXPECT_EQ(plan.existing, 3);
    EXPECT_EQ(plan.count, 5);
    EXPECT_EQ(plan.firstPhoneId, 4);
    EXPECT_EQ(plan.firstPort, 3);

    // Each case fails one entry check, in AddPortToEIA's order; 10 exceeds the room of 5.
    const struct {
        CPortBatch::Input input;
        const char* shown;
        CPortBatch::Field focus;
    } refused[] = {
        {{"", "4", "3", ""}, "info:增加话机数不能为空!", CPortBatch::Field::kCount},
        {{"0", "4", "3", ""}, "info:增加的话机数不能小于或等于0!", CPortBatch::Field::kCount},
        {{"10", "4", "3", ""},
         "info:不能超过EIA最大支持话机数,请修改增加的话机数小于或等于5",
         CPortBatch::Field::kCount},
        {{"2", "", "3", ""}, "info:起始话机编号不能为空!", CPortBatch::Field::kPhoneId},
        {{"2", "4", " ", ""}, "info:起始端口位置不能为空!", CPortBatch::Field::kPortNo},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.shown);
        messages_.shown.clear();
        const CPortBatch::Outcome outcome = batch.AddPortToEIA(c.input);
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.focus, c.focus);
        EXPECT_EQ(messages_.shown, std::vector<std::string>{c.shown});
    }
    EXPECT_EQ(Count("tbl_phone"), "3");

    // Phone 3 exists, port 4 is free, port 8 is past the box: two notes, the rest added.
    messages_.shown.clear();
    // Phone 2 moves to port 5, so the second phone of the run finds its port taken.
    ASSERT_TRUE(db_.Exec("UPDATE tbl_phone SET port_no=5 WHERE phone_id=2"));
    // Four phones from id 3, port 4, number 01062345678. Id 3 is taken, and id 4 hits port 5. Ids
    // 5 and 6 land on ports 6 and 7, with the number plus 2 and plus 3.
    const CPortBatch::Outcome outcome = batch.AddPortToEIA({"4", "3", "4", "01062345678"});
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(messages_.shown,
              std::vector<std::string>{"error:话机3编号重复,增加失败!\n端口5位置重复,增加失败!"});
    EXPECT_EQ(
        db_.Query("select phone_id, port_no, phone_num from tbl_phone where phone_id > 3 order by phone_id"),
        (Rows{{"5", "6", "01062345680"}, {"6", "7", "01062345681"}}));
    // Tiles exist only for the two stored phones.
    EXPECT_EQ(Tiles(), (std::vector<int>{1, 2, 3, 5, 6}));
}

TEST_F(SetupCore, ABatchStopsAtTheSixtyFourthPhoneOfTheShop) {
    AddFullBoxes(2, 30);  // 3 + 60 = 63 phones
    CPortBatch past(oper_, monitor_, "BOX-A", 8, "RT001");
    CPortBatch::Plan plan;
    ASSERT_TRUE(past.Prepare(plan));
    // Five phones asked from id 500, port 3: the first makes 64, and the second turn stops at the
    // limit.
    const CPortBatch::Outcome outcome = past.AddPortToEIA({"5", "500", "3", ""});
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.added, 1);
    EXPECT_EQ(messages_.shown, std::vector<std::string>{"error:不能超过最大端口数64个"});
    EXPECT_EQ(Count("tbl_phone"), "64");
    EXPECT_EQ(monitor_.PhoneCount(), 64u);

    messages_.shown.clear();
    CPhoneSetup phones(oper_, monitor_, "RT001");
    // The single-phone add meets the same limit.
    EXPECT_FALSE(phones.Add({"600", "BOX-A", "7", ""}).saved);
    EXPECT_EQ(messages_.shown, std::vector<std::string>{"error:不能超过最大端口数64个"});
    EXPECT_EQ(Count("tbl_phone"), "64");
}

}  // namespace
