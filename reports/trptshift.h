#pragma once

#include "reports/cshiftquery.h"
#include "reports/reportdocument.h"

#include <QString>

// The shift report: one operator's takings from the start of his shift to its end, the cash
// the drawer should hold for them, and every operation of the shift, on A4 portrait.
class TRptShift {
public:
    struct Values {
        QString userId;     // lblUserID
        QString startTime;  // lblStartTime: login or the handover to him
        QString endTime;    // lblEndTime: the handover, or when the report was made
        CShiftQuery::Takings takings;
    };

    static ReportDocument Build(const Values& values);
    // The name of an operation's kind as the report lists it.
    static QString KindText(CShiftQuery::Kind kind);
};
