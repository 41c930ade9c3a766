#pragma once

#include "common/money.h"
#include "store/database_param.h"

#include <string>
#include <vector>

// A day's income across the chain at the head office, through the report core's income query run
// on each shop's schema: each operator's pay records of the day, summed.
namespace chain {

struct ShopIncome {
    int shop = 0;
    Money income;
    std::size_t records = 0;
};

// The income of day ("YYYY-MM-DD", from its midnight to the next) in the schema server.database.
// False with error when the day is no date or the database refused.
bool DayIncome(const database_param& server, const std::string& day, Money* income, std::size_t* records,
               std::string* error);

// The same for every shop in shops, each read from its schema shop_N on the head office's server;
// total is their sum.
bool ChainDayIncome(const database_param& office, const std::vector<int>& shops, const std::string& day,
                    std::vector<ShopIncome>* incomes, Money* total, std::string* error);

}  // namespace chain
