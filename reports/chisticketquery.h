#pragma once

#include "common/money.h"
#include "reports/exportgrid.h"
#include "store/paramcode.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDBOper;

// The paid tickets of a period from the ticket history, optionally of one call type and of one
// booth phone, with their totals. Messages are shown here.
class CHisTicketQuery {
public:
    struct Filter {
        std::string start;  // "YYYY-MM-DD hh:mm:ss": tickets that started at or after it
        std::string end;    // and before it, and ended at or before it
        bool byType = false;
        std::string typeName;  // a call type's name as listed
        bool byPhone = false;
        std::string phoneText;  // the phone id as typed
    };
    struct Row {
        bool valid = false;
        std::string called;
        std::string startTime;
        std::string stimeSpan;
        Money fee;
        std::string counter;
        std::string csn;
        Money rate;
        // What the ticket says of itself: a later part of a cut-off call names what its paid
        // part already took.
        std::string note;
    };
    struct Totals {
        Money fee;
        std::int64_t seconds = 0;
        std::uint64_t counter = 0;
    };
    enum class Result { kDone, kRefused, kFailed };

    // The grid's column headers.
    static const std::vector<std::string>& Headers();
    // A phone id is at most this many digits.
    static constexpr std::size_t kMaxPhoneDigits = 9;

    // schema: the connection's own when empty, else the schema read (a shop's copy at a head office).
    explicit CHisTicketQuery(CDBOper& db, std::string schema = {}) : db_(db), schema_(std::move(schema)) {}

    // Reads the call types ("TH" codes); false with a message when the database refused.
    bool LoadCallTypes();
    const ParamCodeList& CallTypes() const { return callTypes_; }

    // kRefused (with a message) when the phone filter is on without a phone; kFailed (with a
    // message) when the database refused; else kDone with the rows in start time order and their
    // totals. A type or phone that matches nothing gives no rows.
    Result Query(const Filter& filter, std::vector<Row>& rows, Totals& totals);

    // The grid's cells of a row, as the window shows and exports them.
    static std::vector<std::string> Cells(const Row& row);
    // Hours (all of them), minutes and seconds: 360000 → "100:00:00", 59 → "00:00:59".
    static std::string DurationText(std::int64_t seconds);

private:
    CDBOper& db_;
    std::string schema_;
    ParamCodeList callTypes_;
};
