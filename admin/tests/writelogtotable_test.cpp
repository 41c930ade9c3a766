#include "admin/writelogtotable.h"

#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

#include <ctime>

using storetest::Rows;
using storetest::TestDatabase;

namespace {

// Passed to CDBOper as the hook that starts the database service, and fails the test if it is ever
// called because the test server is already running. Returns 0.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

// Today's local date as yyyy-MM-dd. The 16-byte buffer holds those 10 characters and the
// terminator.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Writes two rows through WriteLogToTable and reads them back raw. The memo carries quotes, a
// backslash and SQL text that must be stored unchanged. Each call returns 1 for the one row
// written.
TEST(WriteLogToTable, StoresEveryTextAsTyped) {
    TestDatabase db;
    CDBOper oper(db.Param(), NoServiceStart);
    ASSERT_TRUE(oper.Connected());
    MessageRecorder messages;
    const std::string memo = "增加预存款4.35元.流水帐号为:O'Brien\\2024'); drop table tbl_sys_log; --";
    // The date is taken before writing and checked again afterwards, so a write that crosses
    // midnight still passes.
    const std::string day = Today();
    ASSERT_EQ(WriteLogToTable(oper, "O'Brien", "CZ001", memo), 1);
    EXPECT_EQ(WriteLogToTable(oper, "ipdb", "CZ006", ""), 1);
    const Rows rows = db.Query("select user_id,oper_type,memo,date_time from tbl_sys_log order by oper_type");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "O'Brien");
    EXPECT_EQ(rows[0][1], "CZ001");
    EXPECT_EQ(rows[0][2], memo);
    EXPECT_EQ(rows[1][2], "");
    // Local time of writing, in the form the log window compares as text.
    ASSERT_EQ(rows[0][3].size(), 19u);
    EXPECT_TRUE(rows[0][3].rfind(day, 0) == 0 || rows[0][3].rfind(Today(), 0) == 0) << rows[0][3];
    EXPECT_EQ(rows[0][3][10], ' ');
    EXPECT_TRUE(messages.shown.empty());
}

// A trigger refuses every insert, so the call returns 0, shows the write error and leaves the
// table empty.
TEST(WriteLogToTable, ARejectedRowIsReportedAsAFailure) {
    TestDatabase db;
    ASSERT_TRUE(
        db.Exec("create trigger refuse_log before insert on tbl_sys_log for each row "
                "signal sqlstate '45000' set message_text='log refused'"));
    CDBOper oper(db.Param(), NoServiceStart);
    MessageRecorder messages;
    EXPECT_EQ(WriteLogToTable(oper, "ipdb", "CZ002", "增加预存款1元"), 0);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"error:写日志失败!"});
    EXPECT_EQ(db.Scalar("select count(*) from tbl_sys_log"), "0");
}

}  // namespace
