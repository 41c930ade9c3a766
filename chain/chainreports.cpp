/*
 * Builds the head office's reports across the chain (a day's income, the ticket history, a day's
 * shifts) and each shop's freshness, by running the report core's per-schema queries on every
 * shop_N schema. Across is their common path: it reads the shops' status, opens one connection,
 * runs the given reader on each shop's schema in shop order and folds each result into the total
 * with the Add overload for its figures. The Schema functions run one reader on one named schema
 * over a connection of their own. Any failure ends the report with an error that names the schema.
 */
#include "chain/chainreports.h"

#include "reports/cincomequery.h"
#include "reports/reportschema.h"
#include "store/cdboper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <set>

namespace chain {

namespace {

// The head office reads; it never starts a database service to do so.
std::unique_ptr<CDBOper> Open(const database_param& server, std::string* error) {
    // The callback answers 0 with its own message instead of starting anything; the result is
    // judged by Connected, and a failure names server.database.
    auto db = std::make_unique<CDBOper>(server, [](std::string* message) {
        *message = "the database server does not answer";
        return 0;
    });
    if (!db->Connected()) {
        *error = std::string("the database ") + server.database + " cannot be opened";
        return nullptr;
    }
    return db;
}

// The same three states that DescribeChannel shows.
std::string StateWords(const ChannelState& c) {
    if (c.Running()) return "running";
    if (c.applying && c.io == "Connecting") return "waiting for the shop";
    return "stopped";
}

// The operators who left a row in column "user_id" of the schema's table within the period.
bool Operators(CDBOper& db, const std::string& schema, const char* table, const char* timeColumn,
               const std::string& start, const std::string& end, std::vector<std::string>* ids,
               std::string* error) {
    std::vector<std::vector<std::string>> rows;
    // The period is half-open (start included, end not) and bound as parameters; a QueryBound
    // result of 1 means success, and the ids come back distinct and sorted.
    if (db.QueryBound(std::string("select distinct user_id from ") + SchemaTable(schema, table) + " where " +
                          timeColumn + ">=? and " + timeColumn + "<? order by user_id",
                      {start, end}, rows) != 1) {
        *error =
            std::string("the ") + table + " of " + (schema.empty() ? "the shop" : schema) + " cannot be read";
        return false;
    }
    ids->clear();
    for (const std::vector<std::string>& row : rows) ids->push_back(row[0]);
    return true;
}

std::string Named(const std::string& schema) {
    return schema.empty() ? std::string("the shop") : schema;
}

// For each operator, the income query's sum is added and its rows counted: operators with sums 30
// over 2 records and 12 over 1 record give income 42 and records 3. A day with no pay record gives
// zeros.
bool Income(CDBOper& db, const std::string& schema, const std::string& day, IncomeFigures* figures,
            std::string* error) {
    std::string start, end;
    if (!DayBounds(day, &start, &end)) {
        *error = day + " is not a date (YYYY-MM-DD)";
        return false;
    }
    std::vector<std::string> operators;
    if (!Operators(db, schema, "tbl_pay_record", "oper_date", start, end, &operators, error)) return false;
    *figures = IncomeFigures();
    CIncomeQuery query(db, schema);
    for (const std::string& oper : operators) {
        std::vector<CIncomeQuery::Row> rows;
        Money sum;
        if (query.Query(oper, start, end, false, "", rows, sum) != CIncomeQuery::Result::kDone) {
            *error = "the income of " + Named(schema) + " cannot be read";
            return false;
        }
        figures->income = figures->income + sum;
        figures->records += rows.size();
    }
    return true;
}

bool History(CDBOper& db, const std::string& schema, const CHisTicketQuery::Filter& filter,
             HistoryFigures* figures, std::string* error) {
    CHisTicketQuery query(db, schema);
    // A call type is named as the shop lists it.
    if (filter.byType && !query.LoadCallTypes()) {
        *error = "the call types of " + Named(schema) + " cannot be read";
        return false;
    }
    *figures = HistoryFigures();
    // tickets is the count of rows the query returned; kRefused is how the query declines a phone
    // filter that has no phone id.
    switch (query.Query(filter, figures->rows, figures->totals)) {
        case CHisTicketQuery::Result::kDone:
            figures->tickets = figures->rows.size();
            return true;
        case CHisTicketQuery::Result::kRefused:
            *error = "the phone filter needs a phone id";
            return false;
        case CHisTicketQuery::Result::kFailed:
            break;
    }
    *error = "the ticket history of " + Named(schema) + " cannot be read";
    return false;
}

bool Shift(CDBOper& db, const std::string& schema, const std::string& day, ShiftFigures* figures,
           std::string* error) {
    std::string start, end;
    if (!DayBounds(day, &start, &end)) {
        *error = day + " is not a date (YYYY-MM-DD)";
        return false;
    }
    std::vector<std::string> operators;
    // Operators are taken from tbl_sys_log, and each one's takings are read by the shift query and
    // added to the day's total.
    if (!Operators(db, schema, "tbl_sys_log", "date_time", start, end, &operators, error)) return false;
    *figures = ShiftFigures();
    CShiftQuery query(db, schema);
    for (const std::string& oper : operators) {
        OperatorShift shift{oper, {}};
        if (!query.Query(oper, start, end, shift.takings)) {
            *error = "the shift of " + oper + " at " + Named(schema) + " cannot be read";
            return false;
        }
        // Logging in and changing settings leave rows too, but take no money.
        if (shift.takings.entries.empty()) continue;
        AddTakings(&figures->takings, shift.takings);
        figures->operators.push_back(std::move(shift));
    }
    return true;
}

void Add(IncomeFigures* sum, const IncomeFigures& f) {
    sum->income = sum->income + f.income;
    sum->records += f.records;
}

// The chain's history total carries the sums; the tickets stay with their shops.
void Add(HistoryFigures* sum, const HistoryFigures& f) {
    sum->totals.fee = sum->totals.fee + f.totals.fee;
    sum->totals.seconds += f.totals.seconds;
    sum->totals.counter += f.totals.counter;
    sum->tickets += f.tickets;
}

void Add(ShiftFigures* sum, const ShiftFigures& f) {
    // Only the takings add up; the operators list stays with each shop.
    AddTakings(&sum->takings, f.takings);
}

// A reader of one schema: the connection, the schema name, the figures to fill and the error.
template <class Figures>
using SchemaReport = std::function<bool(CDBOper&, const std::string&, Figures*, std::string*)>;

template <class Figures>
bool Across(const database_param& office, const std::vector<ChannelState>& channels,
            const SchemaReport<Figures>& read, ChainReport<Figures>* report, std::string* error) {
    *report = ChainReport<Figures>();
    std::vector<ShopStatus> statuses;
    // The shop list and its order come from ReadShopStatus, which opens a connection of its own
    // before this one.
    if (!ReadShopStatus(office, channels, &statuses, error)) return false;
    std::unique_ptr<CDBOper> db = Open(office, error);
    if (!db) return false;
    for (const ShopStatus& status : statuses) {
        ShopReport<Figures> shop{status, Figures()};
        // The first failing shop ends the report; report then holds only the shops read before it.
        if (!read(*db, ShopSchema(status.shop), &shop.figures, error)) return false;
        Add(&report->total, shop.figures);
        report->shops.push_back(std::move(shop));
    }
    return true;
}

}  // namespace

bool DayBounds(const std::string& day, std::string* start, std::string* end) {
    // Accepts exactly YYYY-MM-DD; ok() then rejects a day the month lacks, such as month 02 day
    // 30, and a month 13.
    static const std::regex kDay("([0-9]{4})-([0-9]{2})-([0-9]{2})");
    std::smatch m;
    if (!std::regex_match(day, m, kDay)) return false;
    std::chrono::year_month_day date{std::chrono::year(std::stoi(m[1].str())),
                                     std::chrono::month(static_cast<unsigned>(std::stoi(m[2].str()))),
                                     std::chrono::day(static_cast<unsigned>(std::stoi(m[3].str())))};
    if (!date.ok()) return false;
    // The end is the next midnight, reached through sys_days, so the last day of month 12 rolls to
    // day 01 of month 01 of the next year; start keeps day's own text.
    std::chrono::year_month_day next{std::chrono::sys_days(date) + std::chrono::days(1)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u 00:00:00", static_cast<int>(next.year()),
                  static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
    *start = day + " 00:00:00";
    *end = text;
    return true;
}

bool ReadShopStatus(const database_param& office, const std::vector<ChannelState>& channels,
                    std::vector<ShopStatus>* statuses, std::string* error) {
    statuses->clear();
    std::unique_ptr<CDBOper> db = Open(office, error);
    if (!db) return false;
    // A copy taken before its shop kept a clock has none.
    std::vector<std::vector<std::string>> clocked;
    // Lists every schema that has a clock table, so a shop without one costs no clock query.
    if (db->QueryBound("select table_schema from information_schema.tables where table_name=?",
                       {"tbl_chain_clock"}, clocked) != 1) {
        *error = "the head office's tables cannot be listed";
        return false;
    }
    std::set<std::string> withClock;
    for (const std::vector<std::string>& row : clocked) withClock.insert(row[0]);
    // The channels are copied and sorted, so the caller's order does not matter.
    std::vector<ChannelState> sorted = channels;
    std::sort(sorted.begin(), sorted.end(),
              [](const ChannelState& a, const ChannelState& b) { return a.shop < b.shop; });
    for (const ChannelState& c : sorted) {
        ShopStatus state;
        state.shop = c.shop;
        state.state = StateWords(c);
        state.secondsBehind = c.secondsBehind;
        state.error = c.error;
        // A shop's data count as current only while it runs with a known lag of at most
        // kCurrentWithinSeconds; stopped, waiting or an unknown lag marks it stale.
        state.stale = !c.Running() || !c.secondsBehind || *c.secondsBehind > kCurrentWithinSeconds;
        const std::string schema = ShopSchema(c.shop);
        if (withClock.count(schema) != 0) {
            std::vector<std::vector<std::string>> reading;
            if (db->QueryBound(
                    "select shop_time from " + SchemaTable(schema, "tbl_chain_clock") + " where id=?", {"1"},
                    reading) != 1) {
                *error = "the clock of " + schema + " cannot be read";
                return false;
            }
            // asOf stays empty when the schema has no clock table or no row 1.
            if (!reading.empty()) state.asOf = reading[0][0];
        }
        statuses->push_back(std::move(state));
    }
    return true;
}

bool ChainIncome(const database_param& office, const std::vector<ChannelState>& channels,
                 const std::string& day, ChainReport<IncomeFigures>* report, std::string* error) {
    // The day is checked before any connection opens, so a bad date fails without database work;
    // each shop's reader checks it again.
    std::string start, end;
    if (!DayBounds(day, &start, &end)) {
        *error = day + " is not a date (YYYY-MM-DD)";
        return false;
    }
    return Across<IncomeFigures>(
        office, channels,
        [&](CDBOper& db, const std::string& schema, IncomeFigures* f, std::string* e) {
            return Income(db, schema, day, f, e);
        },
        report, error);
}

bool ChainHistory(const database_param& office, const std::vector<ChannelState>& channels,
                  const CHisTicketQuery::Filter& filter, ChainReport<HistoryFigures>* report,
                  std::string* error) {
    return Across<HistoryFigures>(
        office, channels,
        [&](CDBOper& db, const std::string& schema, HistoryFigures* f, std::string* e) {
            return History(db, schema, filter, f, e);
        },
        report, error);
}

bool ChainShift(const database_param& office, const std::vector<ChannelState>& channels,
                const std::string& day, ChainReport<ShiftFigures>* report, std::string* error) {
    // As in ChainIncome, the date is checked before any database work.
    std::string start, end;
    if (!DayBounds(day, &start, &end)) {
        *error = day + " is not a date (YYYY-MM-DD)";
        return false;
    }
    return Across<ShiftFigures>(
        office, channels,
        [&](CDBOper& db, const std::string& schema, ShiftFigures* f, std::string* e) {
            return Shift(db, schema, day, f, e);
        },
        report, error);
}

bool SchemaIncome(const database_param& server, const std::string& schema, const std::string& day,
                  IncomeFigures* figures, std::string* error) {
    // Each Schema function opens its own connection, dropped when it returns.
    std::unique_ptr<CDBOper> db = Open(server, error);
    return db && Income(*db, schema, day, figures, error);
}

bool SchemaHistory(const database_param& server, const std::string& schema,
                   const CHisTicketQuery::Filter& filter, HistoryFigures* figures, std::string* error) {
    std::unique_ptr<CDBOper> db = Open(server, error);
    return db && History(*db, schema, filter, figures, error);
}

bool SchemaShift(const database_param& server, const std::string& schema, const std::string& day,
                 ShiftFigures* figures, std::string* error) {
    std::unique_ptr<CDBOper> db = Open(server, error);
    return db && Shift(*db, schema, day, figures, error);
}

void AddTakings(CShiftQuery::Takings* sum, const CShiftQuery::Takings& t) {
    // Adds every counter and amount of t; the entries are appended and stable-sorted by time, so
    // entries of equal time keep sum's before t's. Called per operator and per shop, it leaves the
    // chain's entries in one time order across all shops.
    sum->settlements += t.settlements;
    sum->callFees = sum->callFees + t.callFees;
    sum->accountDiscount = sum->accountDiscount + t.accountDiscount;
    sum->onSiteDiscount = sum->onSiteDiscount + t.onSiteDiscount;
    sum->serviceFees = sum->serviceFees + t.serviceFees;
    sum->due = sum->due + t.due;
    sum->prepaidUsed = sum->prepaidUsed + t.prepaidUsed;
    sum->cashTaken = sum->cashTaken + t.cashTaken;
    sum->changeGiven = sum->changeGiven + t.changeGiven;
    sum->owed = sum->owed + t.owed;
    sum->deposits += t.deposits;
    sum->depositSum = sum->depositSum + t.depositSum;
    sum->partialRefunds += t.partialRefunds;
    sum->partialRefundSum = sum->partialRefundSum + t.partialRefundSum;
    sum->fullRefunds += t.fullRefunds;
    sum->fullRefundSum = sum->fullRefundSum + t.fullRefundSum;
    sum->writeOffs += t.writeOffs;
    sum->writeOffSum = sum->writeOffSum + t.writeOffSum;
    sum->entries.insert(sum->entries.end(), t.entries.begin(), t.entries.end());
    std::stable_sort(
        sum->entries.begin(), sum->entries.end(),
        [](const CShiftQuery::Entry& a, const CShiftQuery::Entry& b) { return a.time < b.time; });
}

}  // namespace chain
