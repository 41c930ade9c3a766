/*
 * Tests CRateMultiplier, which keeps the shop's rate multiplier as param code MT001 in
 * tbl_param_code. It checks the default of 100 when no row exists and that blank input writes
 * nothing. It checks the accepted range 0 to 100000, with blanks around the text trimmed, and the
 * refusal message. It also checks that the cashier profile cannot save.
 */
#include "store/cdboper.h"
#include "tariffset/cratemultiplier.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

using storetest::Rows;
using storetest::TestDatabase;
using Strings = std::vector<std::string>;
using Result = CRateMultiplier::SaveResult;

namespace {

int NoServiceStart(std::string*) {
    return 0;
}

TEST(RateMultiplier, StoresAPercentageWithinItsRange) {
    TestDatabase db;
    CDBOper oper(db.Param(), NoServiceStart);
    MessageRecorder messages;
    CRateMultiplier multiplier(oper, "RT001");
    ASSERT_TRUE(multiplier.Read());
    EXPECT_EQ(multiplier.Value(), 100) << "no row yet";

    // Blank text gives kEmpty and creates no MT001 row at all.
    EXPECT_EQ(multiplier.Save("  "), Result::kEmpty);
    EXPECT_EQ(db.Scalar("select count(*) from tbl_param_code where param_code='MT001'"), "0");

    const struct {
        const char* text;
        Result result;
        const char* stored;
    } cases[] = {
        {"120", Result::kSaved, "120"},   {"100001", Result::kRefused, "120"},
        {"abc", Result::kRefused, "120"}, {"99999999999999999999", Result::kRefused, "120"},
        {"-1", Result::kRefused, "120"},  {" 100000 ", Result::kSaved, "100000"},
        {"0", Result::kSaved, "0"},
    };
    // Refused cases keep the last saved value, 120, and show the range message; saved cases show
    // nothing.
    for (const auto& c : cases) {
        messages.shown.clear();
        EXPECT_EQ(multiplier.Save(c.text), c.result) << c.text;
        EXPECT_EQ(db.Query("select param_name, param_value from tbl_param_code where param_code='MT001'"),
                  (Rows{{"费率浮动值", c.stored}}))
            << c.text;
        EXPECT_EQ(messages.shown,
                  c.result == Result::kRefused ? Strings{"info:费率浮动值范围在[0~100000]之间!"} : Strings{})
            << c.text;
    }

    CRateMultiplier cashier(oper, "RT002");
    // RT002 is the cashier rights code, so the save is refused and the stored 0 stays.
    EXPECT_EQ(cashier.Save("50"), Result::kRefused);
    EXPECT_EQ(db.Scalar("select param_value from tbl_param_code where param_code='MT001'"), "0");
}

}  // namespace
