#include "chain/chainincome.h"

#include "chain/chainoffice.h"
#include "reports/cincomequery.h"
#include "store/cdboper.h"

#include <chrono>
#include <cstdio>
#include <regex>

namespace chain {

namespace {

// "YYYY-MM-DD 00:00:00" of day and of the day after it; false for no real date.
bool DayBounds(const std::string& day, std::string* start, std::string* end) {
    static const std::regex kDay("([0-9]{4})-([0-9]{2})-([0-9]{2})");
    std::smatch m;
    if (!std::regex_match(day, m, kDay)) return false;
    std::chrono::year_month_day date{std::chrono::year(std::stoi(m[1].str())),
                                     std::chrono::month(static_cast<unsigned>(std::stoi(m[2].str()))),
                                     std::chrono::day(static_cast<unsigned>(std::stoi(m[3].str())))};
    if (!date.ok()) return false;
    std::chrono::year_month_day next{std::chrono::sys_days(date) + std::chrono::days(1)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u 00:00:00", static_cast<int>(next.year()),
                  static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
    *start = day + " 00:00:00";
    *end = text;
    return true;
}

}  // namespace

bool DayIncome(const database_param& server, const std::string& day, Money* income, std::size_t* records,
               std::string* error) {
    std::string start, end;
    if (!DayBounds(day, &start, &end)) {
        *error = day + " is not a date (YYYY-MM-DD)";
        return false;
    }
    CDBOper db(server);
    if (!db.Connected()) {
        *error = std::string("the database ") + server.database + " cannot be opened";
        return false;
    }
    std::vector<std::vector<std::string>> operators;
    if (db.QueryBound(
            "select distinct user_id from tbl_pay_record where oper_date>=? and oper_date<? order by user_id",
            {start, end}, operators) != 1) {
        *error = std::string("the pay records of ") + server.database + " cannot be read";
        return false;
    }
    *income = Money();
    *records = 0;
    CIncomeQuery query(db);
    for (const std::vector<std::string>& op : operators) {
        std::vector<CIncomeQuery::Row> rows;
        Money sum;
        if (query.Query(op[0], start, end, false, "", rows, sum) != CIncomeQuery::Result::kDone) {
            *error = std::string("the income of ") + server.database + " cannot be read";
            return false;
        }
        *income = *income + sum;
        *records += rows.size();
    }
    return true;
}

bool ChainDayIncome(const database_param& office, const std::vector<int>& shops, const std::string& day,
                    std::vector<ShopIncome>* incomes, Money* total, std::string* error) {
    incomes->clear();
    *total = Money();
    for (int shop : shops) {
        database_param param = office;
        SetDbParamText(param.database, ShopSchema(shop));
        ShopIncome income{shop, Money(), 0};
        if (!DayIncome(param, day, &income.income, &income.records, error)) return false;
        *total = *total + income.income;
        incomes->push_back(income);
    }
    return true;
}

}  // namespace chain
