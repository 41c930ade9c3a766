// Rating of one call from the in-memory tables.
#include "tariff/crate.h"

#include "common/trace.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Integer division rounded up.
std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Started minutes of a call.
std::uint32_t StartedMinutes(std::uint32_t seconds) {
    return CeilDiv(seconds, 60);
}

// "TH%03d" of a group of at most 999.
void SetCallType(CallTicket& out, unsigned group) {
    out.call_type[0] = 'T';
    out.call_type[1] = 'H';
    CTariffTables::FormatGroup(out.call_type + 2, group);
}

// Prices are stored in mills (yuan x 1000), a tenth of a fen.
constexpr long double kTenth = 0.1L;

// A fee in mills as whole fen, rounded half away from zero once, at the end: a price of 0.075
// yuan a minute gives 8 fen for a minute, never 7.5 fen for the tile and the settlement to round
// each their own way. Whole mills (every price written with up to three decimals) are rounded
// in integers, so an exact half is never a binary hair below it; amounts beyond whole-fen
// resolution are left as they are.
long double MillsToFen(long double mills) {
    constexpr long double kLargestExact = 9.0e18L;
    if (!(mills < kLargestExact && mills > -kLargestExact)) return mills * kTenth;
    const long double whole = std::nearbyint(mills);
    if (whole == mills) {
        const auto m = static_cast<std::int64_t>(whole);
        return static_cast<long double>(m >= 0 ? (m + 5) / 10 : -((5 - m) / 10));
    }
    return std::round(mills * kTenth);
}

}  // namespace

int CRate::ScanTariffTableIndex(const char* key, WorkRecords& work) const {
    return m_pTables.load()->ScanTariffTableIndex(key, work);
}

int CRate::ScanRuleTableIndex(std::int16_t group, WorkRecords& work) const {
    return m_pTables.load()->ScanRuleTableIndex(group, work);
}

int CRate::ScanFormulaTable(int formulaId, WorkRecords& work) const {
    return m_pTables.load()->ScanFormulaTable(formulaId, work);
}

CRate::FormulaFee CRate::CalcFormulaFee(const _FORMULA_DATA& formula, std::uint32_t opening,
                                        std::uint32_t remaining) {
    FormulaFee result;
    std::uint32_t u1;
    if (opening == 0 && formula.startdur > 0) {
        u1 = 0;  // a call of no duration costs nothing
    } else if (formula.type == 0) {
        // Traffic charging counts the opening blocks. Without a block length the opening units are
        // charged once rather than dividing by zero.
        u1 = formula.dur > 0 ? CeilDiv(opening, formula.dur) * formula.startcount : formula.startcount;
    } else {
        u1 = formula.startcount;  // local-call charging: a flat opening charge
    }
    long double mills = static_cast<long double>(u1) * formula.starttariff;
    result.rate = static_cast<double>(static_cast<long double>(formula.starttariff) * kTenth);
    result.counter = u1;
    if (remaining > 0 && formula.dur > 0) {
        const std::uint32_t u2 = CeilDiv(remaining, formula.dur) * formula.count;
        mills += static_cast<long double>(u2) * formula.tariff;
        result.rate = static_cast<double>(static_cast<long double>(formula.tariff) * kTenth);
        result.counter = u1 + u2;
    }
    result.fee = static_cast<double>(MillsToFen(mills));
    return result;
}

void CRate::DefaultRating(const CallTicket& in, CallTicket& out) const {
    const std::uint32_t minutes = StartedMinutes(in.time_span);
    out.valid_flag = 0;
    out.total_fee = static_cast<double>(static_cast<std::uint64_t>(minutes) * Base_Fee);
    out.rate = Base_Fee;
    out.counter = minutes;
    SetCallType(out, kDefaultCallGroup);
}

int CRate::SortingBDR(const CallTicket& in, CallTicket& out, RatingDetail* detail) const {
    // Held to the end of the rating: a reload meanwhile must not free the set being read.
    const Tables tables = m_pTables.load();
    return SortingBDR(*tables, in, out, detail);
}

int CRate::SortingBDR(const CTariffTables& tables, const CallTicket& in, CallTicket& out,
                      RatingDetail* detail, bool noteDefault) const {
    TraceMsg(0, "Begin CRate::SortingBDR");
    // Everything read from the input is taken before the output is written: the two may be one.
    const std::uint8_t inValidFlag = in.valid_flag;
    const std::uint32_t timeSpan = in.time_span;
    char called[kTicketCalledSize + 1] = {};
    std::memcpy(called, in.called, kTicketCalledSize);
    if (&out != &in) out = in;

    // A mobile number dialled without the trunk prefix is listed with a leading 0.
    char key[kTicketCalledSize + 2] = {};
    const bool mobile = called[0] == '1' && (called[1] == '3' || called[1] == '5' || called[1] == '8');
    if (mobile) {
        key[0] = '0';
        std::memcpy(key + 1, called, kTicketCalledSize);
    } else {
        std::memcpy(key, called, kTicketCalledSize);
    }

    WorkRecords work;
    if (!tables.ScanTariffTableIndex(key, work) && !tables.ScanTariffTableIndex(called, work)) {
        DefaultRating(in, out);
        if (noteDefault) LogMsg("没有查询被叫字冠和费率 callee is %s", called);
        TraceMsg(0, "END   CRate::SortingBDR");
        if (detail != nullptr) *detail = RatingDetail{RatingPath::DefaultNoPrefix, -1, -1, {}};
        return 0;
    }
    const _TARIFF_DATA& prefix = work.m_ptariff_data;
    const unsigned group = static_cast<std::uint16_t>(prefix.group_no);
    if (group > kMaxCalledGroup) {
        DefaultRating(in, out);
        if (noteDefault) LogMsg("被叫分组> MAX_CALLED_GROUP callee is %s", called);
        TraceMsg(0, "END   CRate::SortingBDR");
        if (detail != nullptr)
            *detail = RatingDetail{RatingPath::DefaultGroup, static_cast<int>(group), -1, prefix.user_no};
        return 0;
    }

    out.valid_flag = inValidFlag >= 5 ? 6 : 1;
    SetCallType(out, group);
    std::memcpy(out.address, prefix.address, sizeof(out.address));
    static_assert(sizeof(out.address) == sizeof(prefix.address));

    const bool ruleFound = tables.ScanRuleTableIndex(prefix.group_no, work) != 0;
    if (ruleFound && tables.ScanFormulaTable(work.m_pRule_data.formulaid, work)) {
        _FORMULA_DATA& formula = work.m_pFormula_data;
        // A formula without a following-unit price charges its following blocks at the prefix rate.
        if (formula.tariff == 0) formula.tariff = prefix.rate;
        const std::uint32_t opening = timeSpan < formula.startdur ? timeSpan : formula.startdur;
        const FormulaFee fee = CalcFormulaFee(formula, opening, timeSpan - opening);
        out.rate = fee.rate;
        out.total_fee = fee.fee;
        out.counter = fee.counter;
        if (detail != nullptr)
            *detail =
                RatingDetail{RatingPath::Formula, static_cast<int>(group), formula.formulaid, prefix.user_no};
        return 1;
    }

    const std::uint32_t minutes = StartedMinutes(timeSpan);
    out.total_fee = static_cast<double>(MillsToFen(static_cast<long double>(minutes) * prefix.rate));
    out.rate = prefix.rate * 0.1;
    out.counter = minutes;
    TraceMsg(0, "End   CRate::SortingBDR");
    if (detail != nullptr) {
        const int named = ruleFound ? work.m_pRule_data.formulaid : -1;
        *detail = RatingDetail{RatingPath::PerMinute, static_cast<int>(group), named, prefix.user_no};
    }
    return 1;
}
