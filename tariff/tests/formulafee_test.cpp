#include "tariff/crate.h"
#include "tariff/tariffrecords.h"

#include <gtest/gtest.h>

namespace {

// startdur, startcount, starttariff (yuan), dur, count, tariff (yuan), type; prices as the export
// stores them.
_FORMULA_DATA Formula(int startdur, int startcount, const char* starttariff, int dur, int count,
                      const char* tariff, int type) {
    _FORMULA_DATA f{};
    f.formulaid = 1;
    f.startdur = static_cast<std::uint16_t>(startdur);
    f.startcount = static_cast<std::uint16_t>(startcount);
    f.starttariff = ColumnMoney(starttariff);
    f.dur = static_cast<std::uint16_t>(dur);
    f.count = static_cast<std::uint16_t>(count);
    f.tariff = ColumnMoney(tariff);
    f.type = static_cast<std::uint8_t>(type);
    return f;
}

struct FeeCase {
    const char* what;
    _FORMULA_DATA formula;
    std::uint32_t opening, remaining;
    double fee, rate;
    std::uint32_t counter;
};

TEST(CalcFormulaFee, PricesOpeningAndFollowingBlocks) {
    const FeeCase cases[] = {
        // 250 s against 180 s at 0.50 per unit, then 60 s blocks at 0.20.
        {"local-call charging, 250 s", Formula(180, 1, "0.50", 60, 1, "0.20", 1), 180, 70, 90, 20, 3},
        {"traffic charging, 250 s", Formula(180, 1, "0.50", 60, 1, "0.20", 0), 180, 70, 190, 20, 5},
        {"call of no duration", Formula(180, 1, "0.50", 60, 1, "0.20", 1), 0, 0, 0, 50, 0},
        {"call of no duration, traffic", Formula(180, 1, "0.50", 60, 1, "0.20", 0), 0, 0, 0, 50, 0},
        {"flat opening without opening block", Formula(0, 2, "0.50", 60, 1, "0.20", 1), 0, 0, 100, 50, 2},
        {"only the opening block", Formula(180, 1, "0.50", 60, 1, "0.20", 1), 100, 0, 50, 50, 1},
        {"blocks of several units", Formula(60, 2, "0.10", 30, 3, "0.05", 0), 60, 61, 40 + 45, 5, 4 + 9},
        {"exact multiple of the block", Formula(60, 1, "0.10", 60, 1, "0.10", 1), 60, 120, 30, 10, 3},
        // Whole fen, rounded half up once at the end: no step is rounded on its own (12.5 + 37.5
        // is 50, never 12 + 37 or 13 + 38).
        {"halves of the steps add up", Formula(60, 1, "0.125", 60, 1, "0.125", 1), 60, 150, 50, 12.5, 4},
        {"half fen of the opening", Formula(60, 1, "0.075", 60, 1, "0.10", 1), 60, 0, 8, 7.5, 1},
        {"half fen of the whole", Formula(60, 1, "0.125", 60, 1, "0.25", 1), 60, 60, 38, 25, 2},
        {"below a half", Formula(60, 1, "0.074", 60, 1, "0.10", 1), 60, 0, 7, 7.4, 1},
        {"traffic, half fen", Formula(60, 1, "0.195", 60, 1, "0.195", 0), 60, 0, 20, 19.5, 1},
        // 2.01 yuan would be 2009.9999999999998 mills in binary floating point; read as a whole
        // number of mills, one unit costs the 201 fen the shop asked for.
        {"price with two decimals", Formula(60, 1, "2.01", 60, 1, "2.01", 1), 60, 0, 201, 201, 1},
        {"price with three decimals", Formula(60, 1, "0.333", 60, 1, "0.333", 1), 60, 60, 67, 33.3, 2},
        {"negative price, half away from zero", Formula(60, 1, "-0.125", 60, 1, "-0.25", 1), 60, 60, -38, -25,
         2},
        {"price beyond whole-fen resolution", Formula(0, 65535, "1e14", 60, 1, "0", 1), 0, 0,
         static_cast<double>(65535.0L * 1e17L * 0.1L), static_cast<double>(1e17L * 0.1L), 65535},
        // A traffic formula without a block length charges its opening units once and nothing
        // for the rest of the call, instead of dividing by zero.
        {"traffic charging without block length", Formula(180, 2, "0.50", 0, 1, "0.20", 0), 180, 500, 100, 50,
         2},
        {"traffic charging without any length", Formula(0, 1, "0.50", 0, 1, "0.20", 0), 0, 500, 50, 50, 1},
    };
    for (const FeeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CRate::FormulaFee fee = CRate::CalcFormulaFee(c.formula, c.opening, c.remaining);
        EXPECT_EQ(fee.fee, c.fee);
        EXPECT_DOUBLE_EQ(fee.rate, c.rate);
        EXPECT_EQ(fee.counter, c.counter);
    }
}

}  // namespace
