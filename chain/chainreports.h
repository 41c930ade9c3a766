#pragma once

#include "chain/chainoffice.h"
#include "common/money.h"
#include "reports/chisticketquery.h"
#include "reports/cshiftquery.h"
#include "store/database_param.h"

#include <optional>
#include <string>
#include <vector>

// The head office's reports across its shops: each shop's figures read from its schema shop_N by
// the same report cores a shop runs on its own data, the chain's total beside them, and for each
// shop how current its copy is.
namespace chain {

// A copy more than this many seconds behind its shop says as of when its figures are.
inline constexpr long long kCurrentWithinSeconds = 10;

// What the head office knows of one shop's copy.
struct ShopStatus {
    int shop = 0;
    std::string state;  // "running", "waiting for the shop", "stopped"
    std::optional<long long> secondsBehind;
    std::string error;  // the channel's last error in plain words; "" when none
    // The shop's clock at the last moment the head office has every row of ("YYYY-MM-DD hh:mm:ss",
    // the shop's local time); "" when the copy holds no reading of it yet.
    std::string asOf;
    // Not running, or further behind than kCurrentWithinSeconds: the figures are those of asOf.
    bool stale = false;
};

struct IncomeFigures {
    Money income;
    std::size_t records = 0;
};

struct HistoryFigures {
    std::vector<CHisTicketQuery::Row> rows;  // in start time order
    CHisTicketQuery::Totals totals;
    std::size_t tickets = 0;
};

struct OperatorShift {
    std::string oper;
    CShiftQuery::Takings takings;
};

struct ShiftFigures {
    std::vector<OperatorShift> operators;  // those with an operation in the period, by id
    CShiftQuery::Takings takings;          // theirs summed (entries of all of them, in time order)
};

template <class Figures>
struct ShopReport {
    ShopStatus status;
    Figures figures;
};

template <class Figures>
struct ChainReport {
    std::vector<ShopReport<Figures>> shops;  // by shop number
    Figures total;
};

// "YYYY-MM-DD 00:00:00" of day and of the day after it; false for no real date.
bool DayBounds(const std::string& day, std::string* start, std::string* end);

// The state of each channel's copy, its "as of" time read from the copy itself.
bool ReadShopStatus(const database_param& office, const std::vector<ChannelState>& channels,
                    std::vector<ShopStatus>* statuses, std::string* error);

// The head office's server is office (any schema); channels names the shops to report on (as
// CChainOffice::Channels gives them, optionally narrowed to one). false with error when a date is
// wrong or the database refused.
bool ChainIncome(const database_param& office, const std::vector<ChannelState>& channels,
                 const std::string& day, ChainReport<IncomeFigures>* report, std::string* error);
// filter.start and filter.end are "YYYY-MM-DD hh:mm:ss"; type and phone filters as the history
// window has them (a call type by its listed name in the shop's own list).
bool ChainHistory(const database_param& office, const std::vector<ChannelState>& channels,
                  const CHisTicketQuery::Filter& filter, ChainReport<HistoryFigures>* report,
                  std::string* error);
// Every operator's takings from start to end of day.
bool ChainShift(const database_param& office, const std::vector<ChannelState>& channels,
                const std::string& day, ChainReport<ShiftFigures>* report, std::string* error);

// Figures of one schema (a shop's own "ipdb", or "shop_N" at the head office) on server.
bool SchemaIncome(const database_param& server, const std::string& schema, const std::string& day,
                  IncomeFigures* figures, std::string* error);
bool SchemaHistory(const database_param& server, const std::string& schema,
                   const CHisTicketQuery::Filter& filter, HistoryFigures* figures, std::string* error);
bool SchemaShift(const database_param& server, const std::string& schema, const std::string& day,
                 ShiftFigures* figures, std::string* error);

// takings added into sum, entries kept in time order.
void AddTakings(CShiftQuery::Takings* sum, const CShiftQuery::Takings& takings);

}  // namespace chain
