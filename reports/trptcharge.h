#pragma once

#include "reportdocument.h"

#include <QString>

#include <vector>

// The receipt of a settlement: the figures as the settlement window shows them and its tickets,
// on A4 portrait.
class TRptCharge {
public:
    struct Row {
        QString called;
        QString startTime;
        QString timeLong;
        QString fee;
    };
    // Texts exactly as shown in the settlement window.
    struct Values {
        QString phoneId;      // lblPhoneID
        QString preCharge;    // lblPreCharge
        QString totalFee;     // lblTotalFee
        QString disctFee;     // lblDisctFee
        QString charge;       // lblCharge
        QString dateTime;     // QRDateTime: when the receipt is printed
        QString cash;         // lblCash
        QString serverFee;    // lblServerFee
        QString curDisctFee;  // lblCurDisctFee
        QString returnFee;    // lblReturnFee
        std::vector<Row> rows;
    };

    static ReportDocument Build(const Values& values);
};
