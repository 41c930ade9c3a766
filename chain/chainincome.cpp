/*
 * Thin wrappers over SchemaIncome: DayIncome reads one server's own database (empty schema), and
 * ChainDayIncome reads each shop's shop_N schema in turn and sums them.
 */
#include "chain/chainincome.h"

#include "chain/chainoffice.h"
#include "chain/chainreports.h"

namespace chain {

bool DayIncome(const database_param& server, const std::string& day, Money* income, std::size_t* records,
               std::string* error) {
    IncomeFigures figures;
    if (!SchemaIncome(server, "", day, &figures, error)) return false;
    *income = figures.income;
    *records = figures.records;
    return true;
}

bool ChainDayIncome(const database_param& office, const std::vector<int>& shops, const std::string& day,
                    std::vector<ShopIncome>* incomes, Money* total, std::string* error) {
    incomes->clear();
    *total = Money();
    for (int shop : shops) {
        IncomeFigures figures;
        // Stops at the first failing shop; incomes and total then hold only the shops read before
        // it.
        if (!SchemaIncome(office, ShopSchema(shop), day, &figures, error)) return false;
        *total = *total + figures.income;
        incomes->push_back({shop, figures.income, figures.records});
    }
    return true;
}

}  // namespace chain
