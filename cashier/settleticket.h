#pragma once

#include "common/money.h"

#include <string>

// One unpaid ticket as the settlement lists it. Box, port, csn, start time and called number are
// its whole key: a booth may hold two tickets with the same csn (the box restarts its count), and
// a statement that changes a ticket must change that one ticket only. The fee is kept in whole fen
// beside the text shown, so the sum paid is the sum of the tickets paid.
struct SettleTicket {
    std::string eiaName;
    int portNo = 0;
    std::string csn;
    std::string called;
    std::string startTime;
    std::string stimeSpan;  // "H:MM:SS"
    bool valid = false;
    Money fee;
    std::string counter;
    Money rate;
    std::string callType;
};

// Minutes of a duration text "H:M:S" (missing parts count 0): a started minute counts whole.
int MinutesOf(const std::string& span);
