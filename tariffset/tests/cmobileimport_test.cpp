/*
 * Tests CMobileImport, which turns mobile segments chosen by a MobileFilter into rows of tbl_cgrp
 * with a call type and a rate. The fixture seeds five segments and one existing prefix, 013901.
 * Confirmations are answered with the fixture's yes flag. One test covers successful imports and
 * literal city matching. The other checks that each refusal writes nothing and reports the field
 * to focus.
 */
#include "store/cdboper.h"
#include "tariffset/cmobileimport.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

using storetest::Rows;
using storetest::TestDatabase;
using Strings = std::vector<std::string>;

namespace {

// Service start callback for CDBOper; it does nothing and returns 0.
int NoServiceStart(std::string*) {
    return 0;
}

class Answering : public MessageRecorder {
public:
    bool Confirm(const std::string& text) override {
        // The question is still recorded, so tests can compare the full message sequence.
        MessageRecorder::Confirm(text);
        return yes;
    }
    bool yes = true;
};

class MobileImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            db_.Exec("INSERT INTO tbl_mobile VALUES ('013901','北京'),('013902','北京'),"
                     "('013911','上''海'),('013912','上%海'),('015800','天津');"
                     "INSERT INTO tbl_cgrp VALUES ('013901','TH003',0.9,'旧')"));
    }

    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    Answering messages_;
};

TEST_F(MobileImport, TheChosenSegmentsBecomePrefixesReplacingTheirOldRows) {
    // Only the city is ticked, so both 北京 segments are imported; the old 013901 row (TH003, 0.9,
    // 旧) is replaced by TH005 at 0.3, as 本地手机 is TH005.
    CMobileImport import(oper_, {false, true, "", "北京"}, "RT001");
    ASSERT_TRUE(import.LoadCallTypes());
    ASSERT_TRUE(import.Import("0.3", "本地手机").imported);
    EXPECT_EQ(messages_.shown,
              (Strings{"confirm:是否要把这些手机号段导入被叫区号表?", "info:导入被叫号码表成功"}));
    EXPECT_EQ(db_.Query("select * from tbl_cgrp order by user_no"),
              (Rows{{"013901", "TH005", "0.3", "北京"}, {"013902", "TH005", "0.3", "北京"}}));

    // The city travels as a value: a quote is a quote, a % only itself.
    CMobileImport quoted(oper_, {true, true, "0139", "上'海"}, "RT001");
    // Segment 0139 and city 上'海 are both ticked, and only 013911 carries exactly 上'海, so it alone
    // becomes a TH006 (外地手机) prefix.
    ASSERT_TRUE(quoted.LoadCallTypes());
    ASSERT_TRUE(quoted.Import("0.2", "外地手机").imported);
    EXPECT_EQ(
        db_.Scalar("select group_concat(user_no order by user_no) from tbl_cgrp where group_no='TH006'"),
        "013911");
}

TEST_F(MobileImport, RefusalsWriteNothing) {
    // Each case gives the filter, rate, call type, the answer to the confirmation, the messages
    // expected and the field that should get focus.
    const struct {
        MobileFilter filter;
        const char* rate;
        const char* callType;
        bool yes;
        Strings shown;
        CMobileImport::Field focus;
    } cases[] = {
        {{false, true, "", "北京"},
         "0.3",
         "本地手机",
         false,
         {"confirm:是否要把这些手机号段导入被叫区号表?"},
         CMobileImport::Field::kNone},
        {{false, true, "", "北京"},
         " ",
         "本地手机",
         true,
         {"confirm:是否要把这些手机号段导入被叫区号表?", "error:费率不能为空"},
         CMobileImport::Field::kRate},
        {{false, true, "", "北京"},
         "0.3.1",
         "本地手机",
         true,
         {"confirm:是否要把这些手机号段导入被叫区号表?", "error:费率为非法浮点数"},
         CMobileImport::Field::kRate},
        {{false, true, "", "北京"},
         "0.3",
         "",
         true,
         {"confirm:是否要把这些手机号段导入被叫区号表?", "error:通话类型不能为空"},
         CMobileImport::Field::kCallType},
        {{},
         "0.3",
         "本地手机",
         true,
         {"confirm:是否要把这些手机号段导入被叫区号表?", "error:请先在手机号段中查询要导入的号段"},
         CMobileImport::Field::kNone},
    };
    // Every case shows the confirmation first, so a no stops the import at once and the rate, call
    // type and filter checks follow only a yes.
    for (const auto& c : cases) {
        messages_.shown.clear();
        messages_.yes = c.yes;
        CMobileImport import(oper_, c.filter, "RT001");
        ASSERT_TRUE(import.LoadCallTypes());
        const CMobileImport::Outcome outcome = import.Import(c.rate, c.callType);
        EXPECT_FALSE(outcome.imported);
        EXPECT_EQ(outcome.focus, c.focus);
        EXPECT_EQ(messages_.shown, c.shown);
    }
    // Only the seeded 013901 row remains, so none of the refused cases wrote to tbl_cgrp.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_cgrp"), "1");
}

}  // namespace
