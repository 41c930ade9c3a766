#pragma once

#include "reports/reportdocument.h"

#include <QString>

#include <vector>

// The income report: the pay records of one operator in a period with their sum, on A4 portrait.
class TRptStat {
public:
    struct Row {
        QString csn;
        QString phoneId;
        QString money;
        QString operTime;
    };
    struct Values {
        QString startTime;  // lblStartTime
        QString endTime;    // lblEndTime
        QString userId;     // lblUserID
        QString charge;     // lblCharge: the sum as the dialog shows it
        std::vector<Row> rows;
    };

    static ReportDocument Build(const Values& values);
};
