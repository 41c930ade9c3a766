/*
 * Tests the lock manager core against a seeded test database. InitOperType, InitEIAName and
 * InitPort fill the operation list and the box and phone lists, each of the latter led by "all".
 * BtnOkEvent turns a choice into one command on a LockTarget. It looks the operation name up among
 * the types InitOperType loaded, so that call must come first. On a database failure the Init
 * calls return -1, reset their lists and post an error. BtnOkEvent returns kNoOperType only for an
 * unknown operation and otherwise kDone, even when nothing was sent.
 */
#include "monitor/clockmgrcore.h"

#include "monitor/tests/recordinglocktarget.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

using storetest::TestDatabase;
using Strings = std::vector<std::string>;

namespace {

// Fails the test if CDBOper tries to start the database service, since the test server is expected
// to answer.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// Box B1 with phones 11 and 12 (phone 12 now hangs on B2's port 5 in tbl_phone), and a box whose
// name needs escaping. The seed holds OP001 开锁 and OP002 闭锁.
void SeedBoxes(TestDatabase& db) {
    // Three boxes give InitEIAName its count of 3; 'O''B' puts a quote into the queries.
    ASSERT_TRUE(
        db.Exec("insert into tbl_eia_info (eia_name,port_num) values ('B1',16),('B2',16),('O''B',8)"));
    ASSERT_TRUE(db.Exec(
        "insert into tbl_phone (phone_id,eia_name,port_no) values (11,'B1',0),(12,'B2',5),(13,'O''B',3)"));
}

TEST(CLockMgrCore, ListsOfTypesBoxesAndPhones) {
    TestDatabase db;
    SeedBoxes(db);
    CDBOper oper(db.Param(), NoServiceStart);
    CLockMgrCore core(oper);
    MessageRecorder messages;

    EXPECT_EQ(core.InitOperType(), 2);
    ASSERT_EQ(core.OperTypes().size(), 2u);
    EXPECT_EQ(core.OperTypes()[0].name, "开锁");
    EXPECT_EQ(core.OperTypes()[1].code, "OP002");

    Strings names;
    EXPECT_EQ(core.InitEIAName(names), 3);
    EXPECT_EQ(names, (Strings{"all", "B1", "B2", "O'B"}));
    Strings phones;
    EXPECT_EQ(core.InitPort("O'B", phones), 1);
    EXPECT_EQ(phones, (Strings{"all", "13"}));
    // An unknown box still leaves the list with its leading "all", and the count is 0.
    EXPECT_EQ(core.InitPort("B9", phones), 0);
    EXPECT_EQ(phones, (Strings{"all"}));
    EXPECT_TRUE(messages.shown.empty());

    ASSERT_TRUE(db.Exec("drop table tbl_phone; drop table tbl_eia_info; drop table tbl_param_code"));
    EXPECT_EQ(core.InitOperType(), -1);
    EXPECT_TRUE(core.OperTypes().empty());
    EXPECT_EQ(core.InitEIAName(names), -1);
    EXPECT_EQ(names, (Strings{"all"}));
    EXPECT_EQ(core.InitPort("B1", phones), -1);
    EXPECT_EQ(messages.shown,
              (Strings{"error:初始化操作类型下拉框失败!", "error:初始化EIA设备序列号下拉框失败!",
                       "error:初始化话机编号下拉框失败!"}));
}

TEST(CLockMgrCore, OkSendsTheChosenCommand) {
    TestDatabase db;
    SeedBoxes(db);
    ASSERT_TRUE(db.Exec("insert into tbl_param_code values ('OP003','复位','2')"));
    CDBOper oper(db.Param(), NoServiceStart);
    CLockMgrCore core(oper);
    ASSERT_EQ(core.InitOperType(), 3);

    using Ok = CLockMgrCore::OkResult;
    struct Case {
        LockChoice choice;
        Ok result;
        Strings calls;
        Strings messages;
    };
    // An empty or "all" box means every box, and a box with "all" or no phone means the whole box.
    // A phone means its own port as found in tbl_phone. A phone text that is no configured id
    // sends nothing, and OP003 is a loaded type with no command, so Ok succeeds without a call.
    const Case cases[] = {
        {{"开锁", "all", ""}, Ok::kDone, {"all open"}, {}},
        {{"闭锁", "", "11"}, Ok::kDone, {"all close"}, {}},  // every box: the phone list does not count
        {{"闭锁", "B1", "all"}, Ok::kDone, {"eia B1 close"}, {}},
        {{"开锁", "O'B", ""}, Ok::kDone, {"eia O'B open"}, {}},
        {{"闭锁", "B1", "11"}, Ok::kDone, {"port B1 0 close"}, {}},
        // The phone's own box and port, not the box chosen in the list.
        {{"开锁", "B1", "12"}, Ok::kDone, {"port B2 5 open"}, {}},
        {{"闭锁", "B1", "99"}, Ok::kDone, {}, {}},  // no longer configured: nothing, silently
        {{"闭锁", "B1", "1 or 1=1"}, Ok::kDone, {}, {}},
        {{"复位", "all", ""}, Ok::kDone, {}, {}},  // a code without a command
        {{"", "B1", "11"}, Ok::kNoOperType, {}, {"info:请先选择操作类型!"}},
        {{"不知道", "all", ""}, Ok::kNoOperType, {}, {"info:请先选择操作类型!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.operName + "/" + c.choice.eiaName + "/" + c.choice.phone);
        MessageRecorder messages;
        RecordingLockTarget target;
        EXPECT_EQ(core.BtnOkEvent(c.choice, target), c.result);
        EXPECT_EQ(target.calls, c.calls);
        EXPECT_EQ(messages.shown, c.messages);
    }
}

TEST(CLockMgrCore, WithoutOperationTypesOkCanOnlyAskForOne) {
    TestDatabase db;
    SeedBoxes(db);
    // With no OP codes left even 开锁 is unknown to the core, since names are matched only against
    // the loaded types.
    ASSERT_TRUE(db.Exec("delete from tbl_param_code where param_code like 'OP%'"));
    CDBOper oper(db.Param(), NoServiceStart);
    CLockMgrCore core(oper);
    EXPECT_EQ(core.InitOperType(), 0);
    MessageRecorder messages;
    RecordingLockTarget target;
    EXPECT_EQ(core.BtnOkEvent({"开锁", "all", ""}, target), CLockMgrCore::OkResult::kNoOperType);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(messages.shown, (Strings{"info:请先选择操作类型!"}));
}

TEST(CLockMgrCore, FailedPhoneLookupSendsNothing) {
    TestDatabase db;
    SeedBoxes(db);
    CDBOper oper(db.Param(), NoServiceStart);
    CLockMgrCore core(oper);
    ASSERT_EQ(core.InitOperType(), 2);
    // The types load first, so only the phone lookup inside BtnOkEvent fails; it posts its error
    // and still returns kDone.
    ASSERT_TRUE(db.Exec("drop table tbl_phone"));
    MessageRecorder messages;
    RecordingLockTarget target;
    EXPECT_EQ(core.BtnOkEvent({"闭锁", "B1", "11"}, target), CLockMgrCore::OkResult::kDone);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(messages.shown, (Strings{"error:获取话机所属EIA和端口位置号失败!"}));
}

}  // namespace
