/*
 * Tests CChargeParams against a test database. It covers saving the discount (DT001) and the
 * service fee (SF001) from typed text, loading them back, writes the server refuses, and the
 * operator profile check. The fixture reads and seeds tbl_param_code rows directly, and Texts
 * turns the shown messages into strings to compare. Each case seeds its row, calls the core, then
 * checks the result, the stored row and the messages together, so a refused or failed save is
 * shown to leave the old row.
 */
#include "cashier/cchargeparams.h"

#include "cashier/tests/cashiertestsupport.h"
#include "store/cdboper.h"
#include "testsupport/dbtestsupport.h"

#include <gtest/gtest.h>

using storetest::TestDatabase;
using Result = CChargeParams::SaveResult;
using Strings = std::vector<std::string>;

namespace {

// Passed to CDBOper as the service starter. A call means the connection tried to restart the
// service, which fails the test because the server is running.
int NoServiceStart(std::string*) {
    ADD_FAILURE() << "the database service was started although the server answered";
    return 0;
}

class ChargeParams : public ::testing::Test {
protected:
    // The row of the code: its name and value, or "<none>".
    std::string Row(const char* code) {
        // concat joins name and value as name=value, e.g. "old=50" for a row SetRow inserted.
        return db_.Scalar(std::string("select concat(param_name,'=',param_value) from tbl_param_code where "
                                      "param_code='") +
                          code + "'");
    }
    // Deleting the code's row first gives each case a known start. A null value leaves the row
    // missing; otherwise the row is stored under the name old.
    void SetRow(const char* code, const char* value) {
        ASSERT_TRUE(db_.Exec(std::string("delete from tbl_param_code where param_code='") + code + "'"));
        if (value != nullptr) {
            ASSERT_TRUE(db_.Exec(std::string("insert into tbl_param_code values('") + code + "','old','" +
                                 value + "')"));
        }
    }

    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    CChargeParams params_{oper_};
};

// Each text is saved once with the row missing (inserted) and once over a stored value (updated).
TEST_F(ChargeParams, TypedValuesAreStoredOrRefusedWithTheirMessage) {
    struct Case {
        const char* text;
        Result result;
        const char* stored;   // the value stored when saved
        const char* message;  // when refused
    };
    // Discounts are whole percents from 0 to 100. "007" is stored as 7. Fractions, negatives,
    // overflow and letters all get the range message, and an empty text returns kEmpty with no
    // message.
    const Case discounts[] = {
        {"90", Result::kSaved, "90", nullptr},
        {"0", Result::kSaved, "0", nullptr},
        {"100", Result::kSaved, "100", nullptr},
        {" 85 ", Result::kSaved, "85", nullptr},
        {"007", Result::kSaved, "7", nullptr},
        {"101", Result::kRefused, nullptr, "info:优惠折扣范围在[0~100]之间!"},
        {"", Result::kEmpty, nullptr, nullptr},
        {"99999999999", Result::kRefused, nullptr, "info:优惠折扣范围在[0~100]之间!"},
        {"1.5", Result::kRefused, nullptr, "info:优惠折扣范围在[0~100]之间!"},
        {"-1", Result::kRefused, nullptr, "info:优惠折扣范围在[0~100]之间!"},
        {"abc", Result::kRefused, nullptr, "info:优惠折扣范围在[0~100]之间!"},
    };
    // The fee is typed in yuan and stored in fen. "1.5" is stored as 150, and "101" as 10100
    // because the fee has no upper bound. "1.234", with three decimals, and "-1" are refused with
    // different messages.
    const Case fees[] = {
        {"90", Result::kSaved, "9000", nullptr},
        {"0", Result::kSaved, "0", nullptr},
        {"100", Result::kSaved, "10000", nullptr},
        {" 85 ", Result::kSaved, "8500", nullptr},
        {"101", Result::kSaved, "10100", nullptr},
        {"1.5", Result::kSaved, "150", nullptr},
        {"0.07", Result::kSaved, "7", nullptr},
        {"", Result::kEmpty, nullptr, nullptr},
        {"99999999999", Result::kRefused, nullptr, "info:手续费输入为非法浮点数,请重新输入!"},
        {"1.234", Result::kRefused, nullptr, "info:手续费输入为非法浮点数,请重新输入!"},
        {"-1", Result::kRefused, nullptr, "info:手续费应该大于等于0!"},
        {"abc", Result::kRefused, nullptr, "info:手续费输入为非法浮点数,请重新输入!"},
    };
    // Each case runs twice: once with no row, where the core must insert under its own name, and
    // once over a stored 50, where it must update the value only.
    for (const char* before : {static_cast<const char*>(nullptr), "50"}) {
        const std::string kept = before ? std::string("old=") + before : "<none>";
        for (const Case& c : discounts) {
            SCOPED_TRACE(std::string("discount \"") + c.text + "\" over " + kept);
            SetRow("DT001", before);
            int saved = -1;
            EXPECT_EQ(params_.SaveDiscount(c.text, "RT001", &saved), c.result);
            if (c.stored != nullptr) {
                // An inserted row carries the core's name, and an updated row keeps "old", which
                // shows the update writes param_value only.
                EXPECT_EQ(Row("DT001"), (before ? "old=" : "优惠折扣!=") + std::string(c.stored));
                EXPECT_EQ(saved, std::stoi(c.stored));
            } else {
                EXPECT_EQ(Row("DT001"), kept);
            }
            EXPECT_EQ(Texts(params_.TakeMessages()), c.message ? Strings{c.message} : Strings{});
        }
        for (const Case& c : fees) {
            SCOPED_TRACE(std::string("fee \"") + c.text + "\" over " + kept);
            SetRow("SF001", before);
            Money saved = Money::Fen(-1);
            EXPECT_EQ(params_.SaveServiceFee(c.text, "", &saved), c.result);
            if (c.stored != nullptr) {
                EXPECT_EQ(Row("SF001"), (before ? "old=" : "通话手续费=") + std::string(c.stored));
                EXPECT_EQ(saved.SqlFen(), c.stored);
            } else {
                EXPECT_EQ(Row("SF001"), kept);
            }
            EXPECT_EQ(Texts(params_.TakeMessages()), c.message ? Strings{c.message} : Strings{});
        }
    }
}

TEST_F(ChargeParams, StoredValuesLoadOrFailButNeverTurnIntoZero) {
    struct Case {
        const char* code;
        const char* stored;  // nullptr: no row
        int result;
        std::int64_t value;
    };
    // A load returns 0 with a default when no row exists (discount 100, fee 0), and 1 with the
    // stored value. Any unreadable or out-of-range text, such as "9.5", "150" for a discount or
    // "-5", returns -1 with an error. "150.000000" still loads as 150 fen.
    const Case cases[] = {
        {"DT001", nullptr, 0, 100}, {"DT001", "90", 1, 90},
        {"DT001", "0", 1, 0},       {"DT001", "abc", -1, 0},
        {"DT001", "150", -1, 0},    {"DT001", "", -1, 0},
        {"DT001", "9.5", -1, 0},    {"SF001", nullptr, 0, 0},
        {"SF001", "150", 1, 150},   {"SF001", "150.000000", 1, 150},
        {"SF001", "abc", -1, 0},    {"SF001", "-5", -1, 0},
        {"SF001", "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "=" + (c.stored ? c.stored : "<none>"));
        SetRow(c.code, c.stored);
        const bool discount = std::string(c.code) == "DT001";
        // Seeded with -7, so a success that left them untouched cannot pass.
        int percent = -7;
        Money fee = Money::Fen(-7);
        const int result = discount ? params_.LoadDiscount(percent) : params_.LoadServiceFee(fee);
        EXPECT_EQ(result, c.result);
        if (c.result >= 0) {
            EXPECT_EQ(discount ? percent : fee.FenValue(), c.value);
            EXPECT_TRUE(params_.TakeMessages().empty());
        } else {
            EXPECT_EQ(Texts(params_.TakeMessages()),
                      Strings{discount ? "error:获取优惠折扣失败!" : "error:获取手续费失败!"});
        }
    }
}

TEST_F(ChargeParams, ARejectedWriteShowsItsErrorAndKeepsTheOldValue) {
    // Triggers make every insert and update on tbl_param_code raise an error, so each save reaches
    // the database and is refused there.
    ASSERT_TRUE(
        db_.Exec("create trigger refuse_update before update on tbl_param_code for each row "
                 "signal sqlstate '45000' set message_text='refused';"
                 "create trigger refuse_insert before insert on tbl_param_code for each row "
                 "signal sqlstate '45000' set message_text='refused'"));
    struct Case {
        const char* code;
        const char* before;
        const char* message;
    };
    const Case cases[] = {
        {"DT001", "50", "error:修改优惠折扣失败!"},
        {"DT001", nullptr, "error:增加优惠折扣失败!"},
        {"SF001", "50", "error:向数据库表修改手续费失败!"},
        {"SF001", nullptr, "error:向数据库表插入新的手续费失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.before ? " update" : " insert"));
        // The insert trigger is dropped while SetRow seeds the row, then created again before the
        // save.
        ASSERT_TRUE(db_.Exec("drop trigger refuse_insert"));
        SetRow(c.code, c.before);
        ASSERT_TRUE(
            db_.Exec("create trigger refuse_insert before insert on tbl_param_code for each row "
                     "signal sqlstate '45000' set message_text='refused'"));
        const Result result = std::string(c.code) == "DT001" ? params_.SaveDiscount("80", "RT001")
                                                             : params_.SaveServiceFee("0.8", "RT001");
        EXPECT_EQ(result, Result::kFailed);
        EXPECT_EQ(Texts(params_.TakeMessages()), Strings{c.message});
        // The old row, or its absence, must survive the refused write, and each refusal shows the
        // message of its own statement kind.
        EXPECT_EQ(Row(c.code), c.before ? std::string("old=") + c.before : "<none>");
    }
}

// Profile RT002 is refused before any write, with one message per call, and no row is created.
TEST_F(ChargeParams, TheCashierProfileMayNotChangeThem) {
    EXPECT_EQ(params_.SaveDiscount("0", "RT002"), Result::kRefused);
    EXPECT_EQ(params_.SaveServiceFee("0", "RT002"), Result::kRefused);
    EXPECT_EQ(Texts(params_.TakeMessages()),
              (Strings{"info:当前操作员没有修改优惠折扣的权限!", "info:当前操作员没有修改手续费的权限!"}));
    EXPECT_EQ(Row("DT001"), "<none>");
    EXPECT_EQ(Row("SF001"), "<none>");
}

}  // namespace
