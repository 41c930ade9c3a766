/*
 * Turns a called number and a duration into the ticket the counter rates, and renders the rated
 * ticket in two ways. ParseSeconds reads the command-line duration and EndedCall fills a
 * CallTicket as for an ended call. The rated ticket then goes to FieldLine, which prints rate and
 * fee in fen through Number, or to ReadableLine, which prints them in yuan through Yuan and
 * appends the reason that Why picks from the RatingDetail path.
 */
#include "tariff/ratequery.h"

#include "common/startuphelpers.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace ratequery {

namespace {

// The shortest text that reads back as the same number: 20, 12.5, 90.
std::string Number(double value) {
    // to_chars with no format gives the shortest round-trip form, so 90.0 prints as 90 and 12.5 as
    // 12.5; 32 bytes hold any double in that form.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

// Yuan with two decimals, as the counter shows them, or more where a price has them (a rate of
// 0.125 yuan must not read as 0.12).
std::string Yuan(double fen) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.4f", fen / 100);
    std::string yuan = text;
    while (yuan.size() > 2 && yuan.back() == '0' && yuan[yuan.size() - 3] != '.') yuan.pop_back();
    return yuan;
}

std::string Why(const CallTicket& rated, const CRate::RatingDetail& detail) {
    switch (detail.path) {
        case CRate::RatingPath::Formula:
            return "字冠 " + detail.prefix + "，计费公式 " + std::to_string(detail.formulaId);
        case CRate::RatingPath::PerMinute:
            // A formula id of 0 or more means a formula was named but not found; a negative id
            // means the call type has no rule.
            if (detail.formulaId >= 0)
                return "字冠 " + detail.prefix + "，计费公式 " + std::to_string(detail.formulaId) +
                       " 不存在，按字冠费率每分钟计费";
            return "字冠 " + detail.prefix + "，该话单类型没有计费规则，按字冠费率每分钟计费";
        case CRate::RatingPath::DefaultNoPrefix:
            return "没有找到被叫 " + std::string(rated.called) + " 的字冠，按默认费率每分钟计费";
        case CRate::RatingPath::DefaultGroup:
            if (detail.group == 0xFFFF)
                return "字冠 " + detail.prefix + " 没有话单类型，按默认费率每分钟计费";
            return "字冠 " + detail.prefix + " 的被叫分组 " + std::to_string(detail.group) +
                   " 超过 999，按默认费率每分钟计费";
    }
    return {};
}

}  // namespace

std::optional<std::uint32_t> ParseSeconds(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    // Rejects a sign, leading blanks, trailing characters ("90s" stops at the s) and values above
    // 4294967295, which from_chars reports as out of range.
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

CallTicket EndedCall(const std::string& called, std::uint32_t seconds) {
    CallTicket ticket;
    // The agent keeps at most 19 characters of the dialled number.
    std::snprintf(ticket.called, kTicketCalledKeep + 1, "%s", called.c_str());
    ticket.valid_flag = 1;  // the bill of an ended call
    ticket.time_span = seconds;
    std::snprintf(ticket.stime_span, sizeof(ticket.stime_span), "%s", FormatDuration(seconds).c_str());
    ticket.frame_kind = EIA_BILL_ACCOUNT_OFF;
    return ticket;
}

std::string FieldLine(const CallTicket& rated) {
    return std::string("call_type=") + rated.call_type + " valid_flag=" + std::to_string(rated.valid_flag) +
           " rate=" + Number(rated.rate) + " counter=" + std::to_string(rated.counter) +
           " total_fee=" + Number(rated.total_fee) + " address=" + rated.address;
}

std::string ReadableLine(const CallTicket& rated, const std::string& typeName,
                         const CRate::RatingDetail& detail) {
    std::string line =
        "被叫 " + std::string(rated.called) + "，时长 " + std::to_string(rated.time_span) + " 秒：";
    line += "话单类型 " + std::string(rated.call_type);
    if (!typeName.empty()) line += " " + typeName;
    const bool tariff =
        detail.path == CRate::RatingPath::Formula || detail.path == CRate::RatingPath::PerMinute;
    // The place is shown only when the prefix's own tariff priced the call and the ticket names a
    // place; default-rate lines leave it out.
    if (tariff && rated.address[0] != '\0') line += "，地区 " + std::string(rated.address);
    line += "，费率 " + Yuan(rated.rate) + " 元，费用 " + Yuan(rated.total_fee) + " 元，计费单位 " +
            std::to_string(rated.counter);
    line += "（" + Why(rated, detail) + "）";
    return line;
}

}  // namespace ratequery
