#pragma once

#include "common/money.h"

#include <string>
#include <utility>
#include <vector>

class CDBOper;

// The pay records one operator's serials cover within a period, optionally of one phone, and the
// amount actually due summed as that operator's income. Messages are shown here.
class CIncomeQuery {
public:
    struct Row {
        std::string userCsn;
        std::string phoneId;
        Money amount;  // actual_fee
        std::string operDate;
    };
    enum class Result { kDone, kRefused, kFailed };
    static constexpr std::size_t kMaxPhoneDigits = 9;

    // schema: the connection's own when empty, else the schema read (a shop's copy at a head office).
    explicit CIncomeQuery(CDBOper& db, std::string schema = {}) : db_(db), schema_(std::move(schema)) {}

    // start and end "YYYY-MM-DD hh:mm:ss", start included, end not. kRefused with a message when start is
    // later than end or the phone filter is on without a phone; kFailed with a message when the
    // database refused; else kDone with the records in time order and their sum. A phone text
    // that is not a phone id matches nothing.
    Result Query(const std::string& operId, const std::string& start, const std::string& end, bool byPhone,
                 const std::string& phoneText, std::vector<Row>& rows, Money& sum);

private:
    CDBOper& db_;
    std::string schema_;
};
