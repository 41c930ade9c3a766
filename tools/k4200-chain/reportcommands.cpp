/*
 * Turns the income, history and shift commands into tab-separated reports. Run parses the words
 * after the report's name and narrows the chain's channels to one shop if --shop asks for it. It
 * then calls the chain's report function and hands the result to Print, which formats each shop's
 * figures with a per-report cell function and ends every line with the shop's replication state.
 * Argument errors return 2 and failures of the report return 1, each with a message on standard
 * error.
 */
#include "tools/k4200-chain/reportcommands.h"

#include "chain/chainreports.h"

#include <cstdio>
#include <regex>

namespace reportcommands {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrong = 2;

int Fail(const std::string& message, int code = kFailed) {
    std::fprintf(stderr, "k4200-chain: %s\n", message.c_str());
    return code;
}

struct Options {
    std::vector<std::string> values;  // the report's own arguments, in order
    int shop = 0;                     // 0: every shop
    bool byPhone = false;
    std::string phone;
};

// false with error for an unknown option, one without its value or a shop number out of range.
bool Parse(const std::vector<std::string>& args, bool phoneAllowed, Options* options, std::string* error) {
    // Starts at 1 because args[0] is the report's name. An option's value is always the next word,
    // even one starting with "--", so "--shop --phone" fails as a shop number. When --shop is
    // repeated, the last one wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --phone is an option only for history. For income and shift it falls into the
        // unknown-option branch below.
        if (a == "--shop" || (a == "--phone" && phoneAllowed)) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            const std::string& value = args[++i];
            if (a == "--phone") {
                options->byPhone = true;
                options->phone = value;
                continue;
            }
            // Accepts 1 to 999 with no leading zero: "7" and "999" pass, while "0", "07" and
            // "1000" fail. Because of this, stoi below cannot throw.
            static const std::regex kShop("[1-9][0-9]{0,2}");
            if (!std::regex_match(value, kShop)) {
                *error = "the shop number must be one of 1-999";
                return false;
            }
            options->shop = std::stoi(value);
        } else if (a.rfind("--", 0) == 0) {
            *error = "unknown option " + a;
            return false;
        } else {
            options->values.push_back(a);
        }
    }
    return true;
}

// "YYYY-MM-DD" as the midnight that opens it (or, as an end, the one that closes it), or a whole
// "YYYY-MM-DD hh:mm:ss"; false when it is neither.
bool TimeBound(const std::string& text, bool end, std::string* time) {
    // A bare day gives its opening midnight and the next one. As an end it takes the next
    // midnight, so a day given as TO includes that whole day.
    std::string start, next;
    if (chain::DayBounds(text, &start, &next)) {
        *time = end ? next : start;
        return true;
    }
    // Only the time's shape is checked here: hours 00-23, minutes and seconds 00-59. The date part
    // still goes through DayBounds, so an impossible day is refused, and the text is then used
    // unchanged.
    static const std::regex kTime("([0-9]{4}-[0-9]{2}-[0-9]{2}) ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]");
    std::smatch m;
    if (!std::regex_match(text, m, kTime) || !chain::DayBounds(m[1].str(), &start, &next)) return false;
    *time = text;
    return true;
}

// A cell holds no tab or line break of the server's message.
std::string Cell(std::string text) {
    // Replaces these characters rather than removing them, so each shop stays on one line with its
    // columns aligned.
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// The columns every report ends with.
const char* const kStateHeader = "state\tseconds_behind\tas_of\tnote";

std::string StateCells(const chain::ShopStatus& s) {
    std::string note;
    // A stale shop's note says how old its data are, and a recorded error is appended after "; ".
    // An example note: "data as of an unknown time; last error: X".
    if (s.stale) note = "data as of " + (s.asOf.empty() ? std::string("an unknown time") : s.asOf);
    if (!s.error.empty()) note += (note.empty() ? "" : "; ") + std::string("last error: ") + s.error;
    // With no secondsBehind value, the cell is left empty rather than showing 0.
    return s.state + "\t" + (s.secondsBehind ? std::to_string(*s.secondsBehind) : std::string()) + "\t" +
           s.asOf + "\t" + Cell(note);
}

std::vector<chain::ChannelState> Narrowed(const std::vector<chain::ChannelState>& channels, int shop) {
    // 0 keeps every channel. An unknown shop leaves the result empty, which Run reports as not in
    // the chain.
    if (shop == 0) return channels;
    std::vector<chain::ChannelState> one;
    for (const chain::ChannelState& c : channels) {
        if (c.shop == shop) one.push_back(c);
    }
    return one;
}

template <class Figures, class Cells>
void Print(const std::string& header, const chain::ChainReport<Figures>& report, Cells cells) {
    std::printf("shop\t%s\t%s\n", header.c_str(), kStateHeader);
    for (const chain::ShopReport<Figures>& shop : report.shops) {
        std::printf("%d\t%s\t%s\n", shop.status.shop, cells(shop.figures).c_str(),
                    StateCells(shop.status).c_str());
    }
    // The chain's line leaves the four state columns empty, so it has as many cells as the header.
    std::printf("total\t%s\t\t\t\t\n", cells(report.total).c_str());
}

std::string IncomeCells(const chain::IncomeFigures& f) {
    return f.income.Text2() + "\t" + std::to_string(f.records);
}

std::string HistoryCells(const chain::HistoryFigures& f) {
    return std::to_string(f.tickets) + "\t" + std::to_string(f.totals.seconds) + "\t" + f.totals.fee.Text2() +
           "\t" + std::to_string(f.totals.counter);
}

std::string ShiftCells(const chain::ShiftFigures& f) {
    const CShiftQuery::Takings& t = f.takings;
    // Partial and full refunds share one count. The refund sum and the expected cash come from
    // Takings' own methods.
    return std::to_string(t.settlements) + "\t" + t.due.Text2() + "\t" + t.cashTaken.Text2() + "\t" +
           t.changeGiven.Text2() + "\t" + t.owed.Text2() + "\t" + std::to_string(t.deposits) + "\t" +
           t.depositSum.Text2() + "\t" + std::to_string(t.partialRefunds + t.fullRefunds) + "\t" +
           t.RefundSum().Text2() + "\t" + std::to_string(t.writeOffs) + "\t" + t.writeOffSum.Text2() + "\t" +
           t.ExpectedCash().Text2();
}

}  // namespace

bool IsReport(const std::vector<std::string>& args) {
    return !args.empty() && (args[0] == "income" || args[0] == "history" || args[0] == "shift");
}

int Run(const database_param& office, const std::vector<chain::ChannelState>& channels,
        const std::vector<std::string>& args) {
    const std::string& report = args.at(0);
    Options options;
    std::string error;
    // Parse and count errors return 2 (wrong arguments), while an unknown shop or a failing report
    // returns 1.
    if (!Parse(args, report == "history", &options, &error)) return Fail(error, kWrong);
    // history takes FROM and TO, and the other reports take one day. For example, "history FROM TO
    // --shop 3 --phone P" leaves two values and shop 3.
    const std::size_t wanted = report == "history" ? 2 : 1;
    if (options.values.size() != wanted) {
        return Fail(
            report == "history" ? "history needs FROM and TO" : report + " needs one day (YYYY-MM-DD)",
            kWrong);
    }
    const std::vector<chain::ChannelState> shops = Narrowed(channels, options.shop);
    if (options.shop != 0 && shops.empty())
        return Fail("shop " + std::to_string(options.shop) + " is not in the chain");

    if (report == "income") {
        chain::ChainReport<chain::IncomeFigures> figures;
        if (!chain::ChainIncome(office, shops, options.values[0], &figures, &error)) return Fail(error);
        Print("income\trecords", figures, IncomeCells);
    } else if (report == "history") {
        CHisTicketQuery::Filter filter;
        if (!TimeBound(options.values[0], false, &filter.start) ||
            !TimeBound(options.values[1], true, &filter.end))
            return Fail("FROM and TO are days (YYYY-MM-DD) or times (YYYY-MM-DD hh:mm:ss)", kWrong);
        if (filter.start > filter.end) return Fail("FROM is later than TO", kWrong);
        filter.byPhone = options.byPhone;
        filter.phoneText = options.phone;
        chain::ChainReport<chain::HistoryFigures> figures;
        if (!chain::ChainHistory(office, shops, filter, &figures, &error)) return Fail(error);
        Print("tickets\tseconds\tfee\tcounter", figures, HistoryCells);
    } else {
        chain::ChainReport<chain::ShiftFigures> figures;
        if (!chain::ChainShift(office, shops, options.values[0], &figures, &error)) return Fail(error);
        Print(
            "settlements\tdue\tcash_taken\tchange_given\towed\tdeposits\tdeposit_sum\trefunds\trefund_sum\t"
            "write_offs\twrite_off_sum\texpected_cash",
            figures, ShiftCells);
    }
    return kDone;
}

}  // namespace reportcommands
