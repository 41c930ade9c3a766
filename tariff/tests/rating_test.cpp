/*
 * Tests call rating through CRate::SortingBDR. A called number leads either to a prefix record,
 * its group's rule and a formula, or to the per-minute or default fallback, and the tests check
 * what the ticket receives. The Rating fixture loads one tariff from files and rates bills through
 * its Rate helper; other tests build their own small tariffs. The cases cover whole-fen rounding,
 * the engine's default rate, the valid flag, untouched fields, mobile lookups, RatingDetail and
 * three threads rating at once.
 */
#include "tariff/crate.h"
#include "tariff/tests/ratingfixture.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace tarifftest;

namespace {

// One shop's tariff: groups 3 and 4 price by the same opening and following blocks, once as
// local-call and once as traffic charging; group 5 has no rule; group 6 has a formula without a
// following-unit price; groups 8 and 9 name formulas that do not exist.
class Rating : public ::testing::Test {
protected:
    void SetUp() override {
        _TARIFF_DATA bigGroup = Prefix("0758", "TH001", "0.25", "肇庆");
        // The group is overwritten after Prefix builds the record, so calls under 0758 fall back
        // to the default just as the empty group of 0755 does.
        bigGroup.group_no = 1000;
        // TH008 names formula 300, beyond the slots, and TH009 names formula 9, which has no row.
        // Both fall back to per-minute rating.
        engine_.Load(
            {
                Prefix("010", "TH003", "0.25", "北京"),
                Prefix("020", "TH004", "0.25", "广州"),
                Prefix("021", "TH005", "0.25", "上海"),
                Prefix("0139", "TH006", "0.15", "移动"),
                Prefix("0755", "", "0.25", "深圳"),
                bigGroup,
                Prefix("0571", "TH008", "0.25", "杭州"),
                Prefix("0572", "TH009", "0.25", "湖州"),
                Prefix("0573", "TH005", "0.125", "嘉兴"),
                Prefix("0150", "TH006", "0.15", "联通"),
                Prefix("0180", "TH006", "0.15", "电信"),
            },
            {
                Formula(1, 180, 1, "0.50", 60, 1, "0.20", 1),
                Formula(2, 180, 1, "0.50", 60, 1, "0.20", 0),
                Formula(3, 60, 1, "0.10", 60, 1, "0", 1),
                Formula(300, 60, 1, "0.10", 60, 1, "0.10", 1),
            },
            {Rule("TH003", 1), Rule("TH004", 2), Rule("TH006", 3), Rule("TH008", 300), Rule("TH009", 9)});
    }

    // If result is given, it receives SortingBDR's return value: 1 when the tariff priced the
    // call, by formula or per minute, and 0 for the default.
    CallTicket Rate(const char* called, std::uint32_t timeSpan, std::uint8_t validFlag = 1,
                    int* result = nullptr) {
        CallTicket out;
        const int r = engine_.Engine().SortingBDR(Bill(called, timeSpan, validFlag), out);
        if (result != nullptr) *result = r;
        return out;
    }

    EngineOverFiles engine_;
};

struct Expect {
    const char* what;
    const char* called;
    std::uint32_t timeSpan;
    int result;
    double fee, rate;
    std::uint32_t counter;
    const char* callType;
    std::uint8_t validFlag;
    const char* address;
};

TEST_F(Rating, PricesCallsByPrefixRuleAndFormula) {
    // Per-minute pricing charges every started minute. For example, 250 s under 021 is five
    // minutes at 25, which is 125 fen; the default charges 30 a minute the same way, 150 fen.
    const Expect cases[] = {
        {"local-call formula, 250 s", "0101234567", 250, 1, 90, 20, 3, "TH003", 1, "北京"},
        {"traffic formula, 250 s", "0201234567", 250, 1, 190, 20, 5, "TH004", 1, "广州"},
        {"no prefix: default rate", "9991234", 250, 0, 150, 30, 5, "TH002", 0, "from the bill"},
        {"group without rule: per minute", "0211234567", 250, 1, 125, 25, 5, "TH005", 1, "上海"},
        {"call start with an opening block", "0101234567", 0, 1, 0, 50, 0, "TH003", 1, "北京"},
        // Following blocks of a formula without their own price cost the prefix rate (0.15).
        {"mobile without trunk prefix", "13912345678", 130, 1, 10 + 30, 15, 3, "TH006", 1, "移动"},
        {"mobile 15x", "15012345678", 130, 1, 40, 15, 3, "TH006", 1, "联通"},
        {"mobile 18x", "18012345678", 130, 1, 40, 15, 3, "TH006", 1, "电信"},
        {"empty group code", "07551234567", 250, 0, 150, 30, 5, "TH002", 0, "from the bill"},
        {"group 1000", "07581234567", 250, 0, 150, 30, 5, "TH002", 0, "from the bill"},
        {"formula id beyond the table", "05711234567", 250, 1, 125, 25, 5, "TH008", 1, "杭州"},
        {"formula id without a row", "05721234567", 250, 1, 125, 25, 5, "TH009", 1, "湖州"},
        {"per minute, fractional fen", "05731234567", 61, 1, 25, 12.5, 2, "TH005", 1, "嘉兴"},
        {"per minute, exactly a minute", "0211234567", 60, 1, 25, 25, 1, "TH005", 1, "上海"},
        {"per minute, a minute and a second", "0211234567", 61, 1, 50, 25, 2, "TH005", 1, "上海"},
        {"default, exactly a minute", "9991234", 60, 0, 30, 30, 1, "TH002", 0, "from the bill"},
        {"default, a minute and a second", "9991234", 61, 0, 60, 30, 2, "TH002", 0, "from the bill"},
        {"empty called number", "", 61, 0, 60, 30, 2, "TH002", 0, "from the bill"},
        {"called number not in the alphabet", "A0101234567", 61, 0, 60, 30, 2, "TH002", 0, "from the bill"},
    };
    // For the mobile cases, formula 3 charges 10 fen for the opening, then prices the remaining 70
    // s as two blocks at the prefix rate of 15.
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.what);
        int result = -1;
        // Default-rated calls keep the address the bill came with; priced calls get the prefix's
        // place.
        const CallTicket out = Rate(c.called, c.timeSpan, 1, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_DOUBLE_EQ(out.total_fee, c.fee);
        EXPECT_DOUBLE_EQ(out.rate, c.rate);
        EXPECT_EQ(out.counter, c.counter);
        EXPECT_STREQ(out.call_type, c.callType);
        EXPECT_EQ(out.valid_flag, c.validFlag);
        EXPECT_STREQ(out.address, c.address);
    }
}

// A fee is whole fen, rounded half up once, whichever way the call is priced: the quote, the
// tile, the ticket and the settlement all carry the figure the engine gave.
TEST(RatingFen, EveryFeeIsWholeFenRoundedHalfUpOnce) {
    EngineOverFiles files;
    CRate& rate = files.Load(
        {Prefix("0574", "TH005", "0.075"), Prefix("0575", "TH005", "0.195"), Prefix("0576", "TH010", "0.25"),
         Prefix("0577", "TH011", "0.25")},
        {Formula(10, 60, 1, "0.125", 60, 1, "0.125", 1), Formula(11, 60, 1, "0.075", 30, 1, "0.05", 1)},
        {Rule("TH010", 10), Rule("TH011", 11)});
    // A few cases traced. At 0.075 a minute, 180 s is 22.5 fen, rounded to 23. Under formula 10,
    // 180 s is 12.5 + 12.5 + 12.5 = 37.5, so 38. Under formula 11, 61 s is 7.5 plus one 30 s block
    // of 5, which is 12.5, so 13.
    const struct {
        const char* what;
        const char* called;
        std::uint32_t timeSpan;
        double fee, rate;
    } cases[] = {
        {"per minute, 7.5 fen", "05741234", 60, 8, 7.5},
        {"per minute, 15 fen", "05741234", 120, 15, 7.5},
        {"per minute, 22.5 fen", "05741234", 180, 23, 7.5},
        {"per minute, 19.5 fen", "05751234", 45, 20, 19.5},
        {"per minute, 39 fen", "05751234", 61, 39, 19.5},
        {"formula, 12.5 fen opening only", "05761234", 30, 13, 12.5},
        {"formula, 12.5 + 25 fen", "05761234", 180, 38, 12.5},
        {"formula, 12.5 + 25 + 12.5 fen", "05761234", 240, 50, 12.5},
        {"formula, 7.5 fen opening", "05771234", 60, 8, 7.5},
        {"formula, 7.5 + 5 fen", "05771234", 61, 13, 5},
        {"formula, 7.5 + 10 fen", "05771234", 120, 18, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CallTicket out;
        EXPECT_EQ(rate.SortingBDR(Bill(c.called, c.timeSpan), out), 1);
        // Exact equality: the fee must already be a whole number of fen.
        EXPECT_EQ(out.total_fee, c.fee);
        EXPECT_DOUBLE_EQ(out.rate, c.rate);
    }
}

TEST_F(Rating, DefaultRateComesFromTheEngine) {
    EngineOverFiles other;
    // The fourth Load argument sets the default per-minute rate, so 250 s is five minutes at 45,
    // which is 225 fen.
    CRate& rate = other.Load({}, {}, {}, 45);
    CallTicket out;
    EXPECT_EQ(rate.SortingBDR(Bill("0101234567", 250), out), 0);
    EXPECT_EQ(out.total_fee, 225);
    EXPECT_EQ(out.rate, 45);
    EXPECT_EQ(out.counter, 5u);
}

TEST_F(Rating, ValidFlagMarksTariffRatingAndCutOffCalls) {
    // On a call the tariff prices, incoming flags 5 and 6 become 6 and the other flags shown
    // become 1. A default-rated call gets 0 whatever flag came in.
    const struct {
        const char* called;
        std::uint8_t in, out;
    } cases[] = {
        {"0101234567", 0, 1}, {"0101234567", 1, 1}, {"0101234567", 2, 1},
        {"0101234567", 4, 1}, {"0101234567", 5, 6}, {"0101234567", 6, 6},
        {"0211234567", 5, 6}, {"9991234", 5, 0},    {"07551234567", 6, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rate(c.called, 250, c.in).valid_flag, c.out)
            << c.called << " with valid_flag " << int(c.in);
    }
}

TEST_F(Rating, KeepsEveryFieldRatingDoesNotWrite) {
    const CallTicket in = Bill("0101234567", 250);
    for (bool sameRecord : {false, true}) {
        // With sameRecord, one ticket is both input and output, so every field rating does not
        // write must survive.
        CallTicket out = sameRecord ? in : CallTicket{};
        engine_.Engine().SortingBDR(sameRecord ? out : in, out);
        SCOPED_TRACE(sameRecord ? "in place" : "into a second ticket");
        EXPECT_STREQ(out.eia_name, in.eia_name);
        EXPECT_EQ(out.csn, in.csn);
        EXPECT_EQ(out.eia_no, in.eia_no);
        EXPECT_EQ(out.port_no, in.port_no);
        EXPECT_STREQ(out.caller, in.caller);
        EXPECT_STREQ(out.called, in.called);
        EXPECT_STREQ(out.start_time, in.start_time);
        EXPECT_STREQ(out.end_time, in.end_time);
        EXPECT_EQ(out.time_span, in.time_span);
        EXPECT_STREQ(out.stime_span, in.stime_span);
        EXPECT_EQ(out.frame_kind, in.frame_kind);
        EXPECT_EQ(out.total_fee, 90);
        EXPECT_EQ(out.valid_flag, 1);
    }
}

TEST(RatingLookup, MobileNumberIsLookedUpWithATrunkZeroFirstAndThenAsDialled) {
    EngineOverFiles onlyDialled;
    CRate& rate =
        onlyDialled.Load({Prefix("139", "TH007", "0.40", "短号"), Prefix("0170", "TH006", "0.15")}, {}, {});
    CallTicket out;
    // With no 0139 prefix, the number is found as dialled under 139; 61 s is two minutes at 40,
    // which is 80 fen.
    EXPECT_EQ(rate.SortingBDR(Bill("13912345678", 61), out), 1);
    EXPECT_STREQ(out.call_type, "TH007");
    EXPECT_EQ(out.total_fee, 80);
    // 17x is not taken for a mobile number: no trunk zero is put in front.
    EXPECT_EQ(rate.SortingBDR(Bill("17012345678", 61), out), 0);

    EngineOverFiles both;
    // With both prefixes present, the trunk-zero form is tried first and wins.
    CRate& preferZero = both.Load({Prefix("139", "TH007", "0.40"), Prefix("0139", "TH006", "0.15")}, {}, {});
    preferZero.SortingBDR(Bill("13912345678", 61), out);
    EXPECT_STREQ(out.call_type, "TH006");
}

TEST(RatingLookup, ExplainsHowACallWasRated) {
    EngineOverFiles files;
    CRate& rate =
        files.Load({Prefix("010", "TH003", "0.25"), Prefix("021", "TH005", "0.25"), Prefix("0755", "", "0.3"),
                    Prefix("0571", "TH008", "0.25")},
                   {Formula(1, 180, 1, "0.50", 60, 1, "0.20", 1)}, {Rule("TH003", 1), Rule("TH008", 300)});
    CallTicket out;
    CRate::RatingDetail detail;
    // The optional RatingDetail receives the path taken, the group, the formula id and the matched
    // prefix.
    rate.SortingBDR(Bill("0101234567", 250), out, &detail);
    EXPECT_EQ(detail.path, CRate::RatingPath::Formula);
    EXPECT_EQ(detail.group, 3);
    EXPECT_EQ(detail.formulaId, 1);
    EXPECT_EQ(detail.prefix, "010");
    rate.SortingBDR(Bill("0211234567", 250), out, &detail);
    EXPECT_EQ(detail.path, CRate::RatingPath::PerMinute);
    EXPECT_EQ(detail.formulaId, -1);  // no rule
    rate.SortingBDR(Bill("05711234567", 250), out, &detail);
    EXPECT_EQ(detail.path, CRate::RatingPath::PerMinute);
    EXPECT_EQ(detail.formulaId, 300);  // the rule names a formula that is not there
    rate.SortingBDR(Bill("07551234", 250), out, &detail);
    EXPECT_EQ(detail.path, CRate::RatingPath::DefaultGroup);
    // The empty group code appears as 65535.
    EXPECT_EQ(detail.group, 65535);
    rate.SortingBDR(Bill("999", 250), out, &detail);
    EXPECT_EQ(detail.path, CRate::RatingPath::DefaultNoPrefix);
}

TEST_F(Rating, TwoThreadsRatingAtOnceNeverSeeEachOthersRecords) {
    // The listener thread rates bills while the GUI thread rates running calls; each must get
    // its own prefix, rule and formula, whatever the other is looking up at that moment.
    std::atomic<int> wrong{0};
    // Each thread rates one number 20000 times; any mismatch in fee, call type or place counts as
    // wrong.
    auto work = [&](const char* called, double fee, const char* type, const char* address) {
        for (int i = 0; i < 20000; ++i) {
            CallTicket out;
            engine_.Engine().SortingBDR(Bill(called, 250), out);
            if (out.total_fee != fee || std::strcmp(out.call_type, type) != 0 ||
                std::strcmp(out.address, address) != 0)
                ++wrong;
        }
    };
    std::thread listener(work, "0101234567", 90.0, "TH003", "北京");
    std::thread gui(work, "0201234567", 190.0, "TH004", "广州");
    // The third thread rates a number whose group has no rule, so it takes the per-minute path.
    std::thread third(work, "0211234567", 125.0, "TH005", "上海");
    listener.join();
    gui.join();
    third.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
