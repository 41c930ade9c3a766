#pragma once

#include "reports/reportdocument.h"

#include <QString>

#include <optional>
#include <vector>

// One line of a receipt as a roll printer prints it: a text on the left and one on the right edge
// (either may be empty), or a rule across the roll.
struct ReceiptLine {
    QString left;
    QString right;
    bool bold = false;
    bool centred = false;
    bool rule = false;
};

// A receipt roll: the paper's width and the width its printer prints on (in millimetres), and how
// many columns of the printer's own font fill that width (a Chinese character takes two).
struct ReceiptRoll {
    int paperMm;
    int printMm;
    int columns;
    int fontPx;  // the painted receipt's text size, in report pixels

    // The roll a paper type's folder stands for ("R58", "R80"); none for sheets.
    static std::optional<ReceiptRoll> ForFolder(const QString& folder);
    // Report pixels (96 to the inch) of a length in millimetres.
    static int Px(double mm);
};

// The receipt of a settlement: the figures as the settlement window shows them and its tickets,
// on A4 portrait, or on a receipt roll as long as its lines.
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
    // The receipt's lines from the top of a roll to its last ticket.
    static std::vector<ReceiptLine> Lines(const Values& values);
    // The receipt on a roll: one page of the roll's width that ends below the last line; a text
    // too wide for the printed width goes on to further lines, so nothing runs off the paper.
    static ReportDocument BuildRoll(const Values& values, const ReceiptRoll& roll);
};
