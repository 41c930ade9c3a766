// The tariff editor's statements and checks against a real database.
#include "store/cdboper.h"
#include "tariffset/ctariffstore.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/messagerecorder.h"

#include <gtest/gtest.h>

#include <functional>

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
    // Each question is recorded and answered yes, so statements guarded by a confirmation go
    // ahead.
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return true;
    }
};

class TariffStore : public ::testing::Test {
protected:
    // Seeds five prefixes, formula 1, a rule for TH003 and five mobile segments; the call types
    // themselves are already in the test database.
    void SetUp() override {
        ASSERT_TRUE(
            db_.Exec("INSERT INTO tbl_cgrp VALUES ('010','TH003',0.25,'北京'),('020','TH003',0.25,'广州'),"
                     "('021','TH004',0.3,'上海'),('0571','TH004',0.25,'杭州'),('0139','TH006',0.15,'移动');"
                     "INSERT INTO tbl_formula VALUES (1,180,1,0.5,60,1,0.2,1);"
                     "INSERT INTO tbl_rule VALUES ('TH003',1);"
                     "INSERT INTO tbl_mobile VALUES ('013901','北京'),('013902','北京'),('013911','上海'),"
                     "('015800','上海'),('013903','北海')"));
        // Loaded after seeding so the store's lists reflect the rows above before any test case
        // runs.
        ASSERT_TRUE(store_.LoadCallTypes());
        ASSERT_TRUE(store_.LoadFormulas());
        ASSERT_TRUE(store_.LoadRules());
    }

    TestDatabase db_;
    CDBOper oper_{db_.Param(), NoServiceStart};
    CTariffStore store_{oper_, "RT001"};
    Answering messages_;
};

TEST_F(TariffStore, ChecksAcceptOrRefuseWithTheExactText) {
    using F = CTariffStore::FormulaInput;
    // A valid formula with id 254; each formula case alters one field of a copy and keeps the rest
    // valid.
    const F good{"254", "180", "1", "0.5", "60", "1", "0.2", true};
    // Copies good, applies the change and returns the copy, so good itself stays intact for the
    // "formula 254" case.
    auto formula = [&](auto change) {
        F input = good;
        change(input);
        return input;
    };
    // The cases run in order on one store, so later ones see earlier successes: formula 254 exists
    // before "second rule" and "rule", and TH003 (国际长途) already has a rule.
    const struct {
        const char* what;
        std::function<TariffOutcome()> run;
        const char* shown;  // nullptr: accepted
        TariffField focus;
    } cases[] = {
        {"code TH01", [&] { return store_.AddCallType("TH01", "新类型"); },
         "error:通话类型编码必须为TH开头的5位字符串", TariffField::kCallTypeCode},
        {"code th001", [&] { return store_.AddCallType("th001", "新类型"); },
         "error:通话类型编码必须为TH开头的5位字符串", TariffField::kCallTypeCode},
        {"code TH001 taken", [&] { return store_.AddCallType("TH001", "新类型"); },
         "error:该通话类型编码已经存在", TariffField::kCallTypeCode},
        {"code TH02A", [&] { return store_.AddCallType("TH02A", "新类型"); },
         "error:通话类型编码必须为TH加3位数字", TariffField::kCallTypeCode},
        {"no name", [&] { return store_.AddCallType("TH011", " "); }, "error:通话类型不能为空",
         TariffField::kCallTypeName},
        {"code TH011", [&] { return store_.AddCallType(" TH011 ", "O'Brien线"); }, nullptr,
         TariffField::kNone},
        {"prefix 13800", [&] { return store_.AddPrefix("13800", "市话", "0.3", "x"); },
         "error:请在手机号段前加0", TariffField::kAreaCode},
        {"prefix 05a9", [&] { return store_.AddPrefix("05a9", "市话", "0.9", "x"); },
         "error:被叫区号只能为数字", TariffField::kAreaCode},
        {"prefix 010 taken", [&] { return store_.AddPrefix("010", "市话", "0.3", "x"); },
         "error:该被叫区号已经存在", TariffField::kAreaCode},
        {"25 digits", [&] { return store_.AddPrefix(std::string(25, '1'), "市话", "0.3", "x"); },
         "error:被叫区号不能超过24位", TariffField::kAreaCode},
        {"no call type", [&] { return store_.AddPrefix("013800", "", "0.3", "x"); }, "error:通话类型不能为空",
         TariffField::kCallType},
        {"rate inf", [&] { return store_.AddPrefix("013800", "市话", "inf", "x"); }, "error:费率为非法浮点数",
         TariffField::kRate},
        {"rate 1e3", [&] { return store_.AddPrefix("013800", "市话", "1e3", "x"); }, "error:费率为非法浮点数",
         TariffField::kRate},
        {"rate 0x10", [&] { return store_.AddPrefix("013800", "市话", "0x10", "x"); },
         "error:费率为非法浮点数", TariffField::kRate},
        {"no address", [&] { return store_.AddPrefix("013800", "市话", "0.3", ""); }, "error:地址不能为空",
         TariffField::kAddress},
        {"prefix 013800", [&] { return store_.AddPrefix("013800", "本地手机", "0.3", "本地"); }, nullptr,
         TariffField::kNone},
        {"formula 255", [&] { return store_.AddFormula(formula([](F& f) { f.id = "255"; })); },
         "error:公式ID范围为0～254", TariffField::kFormulaID},
        {"formula 1 taken", [&] { return store_.AddFormula(formula([](F& f) { f.id = "1"; })); },
         "error:公式ID已经存在", TariffField::kFormulaID},
        {"start duration 70000",
         [&] { return store_.AddFormula(formula([](F& f) { f.startDur = "70000"; })); },
         "error:起始时长范围为0～65535", TariffField::kStartDur},
        {"count 65536", [&] { return store_.AddFormula(formula([](F& f) { f.count = "65536"; })); },
         "error:正常次数范围为0～65535", TariffField::kCount},
        {"start rate nan", [&] { return store_.AddFormula(formula([](F& f) { f.startTariff = "nan"; })); },
         "error:费率为非法浮点数", TariffField::kStartTariff},
        {"no rate", [&] { return store_.AddFormula(formula([](F& f) { f.tariff = ""; })); },
         "error:正常费率不能为空", TariffField::kTariff},
        {"formula 254", [&] { return store_.AddFormula(good); }, nullptr, TariffField::kNone},
        {"modify: duration 70000",
         [&] { return store_.ModifyFormula(formula([](F& f) { f.id = "1", f.dur = "70000"; })); },
         "error:正常时长范围为0～65535", TariffField::kDur},
        {"modify: rate 1e2",
         [&] { return store_.ModifyFormula(formula([](F& f) { f.id = "1", f.tariff = "1e2"; })); },
         "error:费率为非法浮点数", TariffField::kTariff},
        {"second rule", [&] { return store_.AddRule("国际长途", "254"); }, "error:计费规则已经存在",
         TariffField::kCallTypeR},
        {"rule without formula", [&] { return store_.AddRule("市话", ""); }, "error:公式ID不能为空",
         TariffField::kFormulaIDR},
        {"rule", [&] { return store_.AddRule("市话", "254"); }, nullptr, TariffField::kNone},
        {"segment 0139 alone",
         [&] {
             // Only the segment is ticked, and 0139 has just four characters, so it is refused;
             // the five-character 01390 below passes alone.
             return store_.QueryMobile({true, false, "0139", ""});
         },
         "info:请输入前面加0的4位以上的手机号段", TariffField::kMobile},
        {"segment 13901",
         [&] {
             // 13901 has no leading 0 and is refused with the same message.
             return store_.QueryMobile({true, false, "13901", ""});
         },
         "info:请输入前面加0的4位以上的手机号段", TariffField::kMobile},
        {"no condition",
         [&] {
             // Neither box is ticked, so the filled segment and city are ignored and the query is
             // refused.
             return store_.QueryMobile({false, false, "0139", "北京"});
         },
         "info:请至少选择一个条件进行查询", TariffField::kMobile},
        {"no city",
         [&] {
             // The city is ticked but blank, which counts as no city and puts focus on
             // kMobileAddr.
             return store_.QueryMobile({false, true, "", " "});
         },
         "info:请输入手机号段归属地", TariffField::kMobileAddr},
        {"segment 01390 alone",
         [&] {
             // Five characters are enough when the segment is the only condition.
             return store_.QueryMobile({true, false, "01390", ""});
         },
         nullptr, TariffField::kNone},
        {"segment 0139 with a city",
         [&] {
             // With the city also ticked, the four-character 0139 is accepted; 013901, 013902 and
             // 013903 have 北 in their city, which gives the three rows checked below.
             return store_.QueryMobile({true, true, "0139", "北"});
         },
         nullptr, TariffField::kNone},
    };
    // An accepted case shows no message; a refused one shows exactly its own text and names its
    // focus field.
    for (const auto& c : cases) {
        messages_.shown.clear();
        const TariffOutcome outcome = c.run();
        EXPECT_EQ(outcome.done, c.shown == nullptr) << c.what;
        EXPECT_EQ(outcome.focus, c.focus) << c.what;
        EXPECT_EQ(messages_.shown, c.shown ? Strings{c.shown} : Strings{}) << c.what;
    }
    // The name with a quote is stored as typed, under the trimmed code TH011.
    EXPECT_EQ(db_.Scalar("select param_name from tbl_param_code where param_code='TH011'"), "O'Brien线");
    // 本地手机 is stored as its code TH005 with the rate and address as given.
    EXPECT_EQ(db_.Query("select * from tbl_cgrp where user_no='013800'"),
              (Rows{{"013800", "TH005", "0.3", "本地"}}));
    EXPECT_EQ(db_.Query("select * from tbl_formula where formulaid=254"),
              (Rows{{"254", "180", "1", "0.5", "60", "1", "0.2", "1"}}));
    // Formula 1 still has its seeded values because both modify cases were refused.
    EXPECT_EQ(db_.Query("select * from tbl_formula where formulaid=1"),
              (Rows{{"1", "180", "1", "0.5", "60", "1", "0.2", "1"}}));
    // 市话 is TH001, and its new rule points to formula 254.
    EXPECT_EQ(db_.Scalar("select formulaid from tbl_rule where group_no='TH001'"), "254");
    ASSERT_EQ(store_.Mobiles().size(), 3u) << "0139 with the city 北...";
    // The filter of the last accepted query is kept with its texts as given.
    EXPECT_EQ(store_.LastMobileFilter(), (MobileFilter{true, true, "0139", "北"}));
    // The successful additions mark the store as changed.
    EXPECT_TRUE(store_.Changed());
}

TEST_F(TariffStore, BatchChangesTouchExactlyTheirRows) {
    // Each ModifyPrefix call names prefix 010, but the mode picks which rows change, and the cases
    // build on one another.
    const struct {
        int mode;
        const char* callType;
        const char* rate;
        const char* address;
        Rows expected;  // every prefix afterwards
    } cases[] = {
        {CTariffStore::kByCallType,
         "国际长途",
         "0.4",
         "",
         {{"010", "TH003", "0.4"},
          {"0139", "TH006", "0.15"},
          {"020", "TH003", "0.4"},
          {"021", "TH004", "0.3"},
          {"0571", "TH004", "0.25"}}},
        {CTariffStore::kByRate,
         "外地手机",
         "0.3",
         "",
         {{"010", "TH003", "0.4"},
          {"0139", "TH006", "0.15"},
          {"020", "TH003", "0.4"},
          {"021", "TH006", "0.3"},
          {"0571", "TH004", "0.25"}}},
        {CTariffStore::kByAddress,
         "市话",
         "0.1",
         "杭州",
         {{"010", "TH003", "0.4"},
          {"0139", "TH006", "0.15"},
          {"020", "TH003", "0.4"},
          {"021", "TH006", "0.3"},
          {"0571", "TH001", "0.1"}}},
        {CTariffStore::kByPrefix,
         "市话",
         "0.05",
         "北京 东城",
         {{"010", "TH001", "0.05"},
          {"0139", "TH006", "0.15"},
          {"020", "TH003", "0.4"},
          {"021", "TH006", "0.3"},
          {"0571", "TH001", "0.1"}}},
    };
    // Traced: kByCallType gives every TH003 row (010, 020) rate 0.4; kByRate turns every row at
    // rate 0.3 (021) into TH006; kByAddress gives the 杭州 row (0571) TH001 at 0.1; kByPrefix
    // changes only 010. Row 0139 never matches.
    for (const auto& c : cases) {
        ASSERT_TRUE(store_.ModifyPrefix(c.mode, "010", c.callType, c.rate, c.address).done) << c.mode;
        EXPECT_EQ(db_.Query("select user_no, group_no, rate from tbl_cgrp order by user_no"), c.expected)
            << c.mode;
        EXPECT_FALSE(store_.Prefixes().empty()) << "the list shows the changed rows";
    }
    // The prefix mode also stored the new address, inner space included.
    EXPECT_EQ(db_.Scalar("select address from tbl_cgrp where user_no='010'"), "北京 东城");

    // A query with both the rate and the address ticked finds rows matching both.
    ASSERT_TRUE(store_.QueryPrefixes({false, false, true, true, "", "", "0.4", "广"}).done);
    // 010 also has rate 0.4, but its address 北京 东城 does not match 广, which leaves only 020 (广州).
    ASSERT_EQ(store_.Prefixes().size(), 1u);
    EXPECT_EQ(store_.Prefixes()[0].user_no, "020");
    // param_name is the call type's name for the row's code TH003.
    EXPECT_EQ(store_.Prefixes()[0].param_name, "国际长途");
}

TEST_F(TariffStore, ACallTypeIsDeletedByItsCodeOnly) {
    // A second row named 市话 under another code must survive, which shows the delete matches the
    // code TH001 and not the name.
    ASSERT_TRUE(db_.Exec("INSERT INTO tbl_param_code VALUES ('XX001','市话','')"));
    ASSERT_TRUE(store_.DeleteCallType("TH001").done);
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_name='市话'"), "1");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_code='TH001'"), "0");
    // An empty code is refused with the message asking for a selection first.
    EXPECT_FALSE(store_.DeleteCallType("").done);
    EXPECT_EQ(messages_.shown, Strings{"info:请先选择要删除的记录!"});
    EXPECT_FALSE(store_.Changed()) << "deletions alone ask for no restart";
}

TEST_F(TariffStore, ARefusedStatementShowsItsFailureAndIsNoChange) {
    // The trigger makes every update of tbl_cgrp fail with SQLSTATE 45000, so the database rejects
    // ModifyPrefix's statement.
    ASSERT_TRUE(
        db_.Exec("CREATE TRIGGER refuse_cgrp BEFORE UPDATE ON tbl_cgrp FOR EACH ROW"
                 " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    EXPECT_FALSE(store_.ModifyPrefix(CTariffStore::kByPrefix, "010", "市话", "0.1", "北京").done);
    // The failure appears as the edit's own error text; nothing counts as changed and 010 keeps
    // its rate of 0.25.
    EXPECT_EQ(messages_.shown, Strings{"error:修改区号费率失败"});
    EXPECT_FALSE(store_.Changed());
    EXPECT_EQ(db_.Scalar("select rate from tbl_cgrp where user_no='010'"), "0.25");
}

TEST_F(TariffStore, TheCashierProfileChangesNoTariff) {
    // RT002 is the cashier rights code; each change is refused with the same rights message.
    CTariffStore cashier(oper_, "RT002");
    ASSERT_TRUE(cashier.LoadCallTypes());
    EXPECT_FALSE(cashier.AddPrefix("013800", "市话", "0.3", "x").done);
    EXPECT_FALSE(cashier.DeleteCallType("TH001").done);
    EXPECT_EQ(messages_.shown,
              (Strings{"info:当前操作员没有修改资费的权限!", "info:当前操作员没有修改资费的权限!"}));
    // All five prefixes and call type TH001 remain.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_cgrp"), "5");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_code='TH001'"), "1");
}

// A shop that follows its chain's tariff changes none of its tables here, whoever is logged in.
TEST_F(TariffStore, AShopFollowingItsChainsTariffChangesNoTariff) {
    // Following the chain refuses prefix, formula, rule and call type changes with
    // kChainTariffText even for the RT001 operator.
    store_.SetFollowsChain(true);
    const std::string refusal = std::string("info:") + kChainTariffText;
    EXPECT_FALSE(store_.AddPrefix("013800", "市话", "0.3", "x").done);
    EXPECT_FALSE(store_.ModifyPrefix(CTariffStore::kByPrefix, "010", "市话", "0.1", "北京").done);
    EXPECT_FALSE(store_.AddFormula({"2", "60", "1", "0.1", "60", "1", "0.1", true}).done);
    EXPECT_FALSE(store_.DeleteRule("国际长途").done);
    EXPECT_FALSE(store_.AddCallType("TH011", "新类型").done);
    EXPECT_EQ(messages_.shown, (Strings{refusal, refusal, refusal, refusal, refusal}));
    EXPECT_FALSE(store_.Changed());
    // The seeded rates sum to 1.2 (0.25+0.25+0.3+0.25+0.15), so no prefix changed.
    EXPECT_EQ(db_.Scalar("select concat(count(*), ' ', sum(rate)) from tbl_cgrp"), "5 1.2");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_formula"), "1");
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_rule"), "1");
    // Still the ten TH codes present before the test, so TH011 was not added.
    EXPECT_EQ(db_.Scalar("select count(*) from tbl_param_code where param_code like 'TH%'"), "10");
}

}  // namespace
