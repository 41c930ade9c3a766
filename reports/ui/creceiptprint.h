#pragma once

#include "reports/creceiptarchive.h"
#include "reports/trptcharge.h"

#include <QString>

#include <optional>

class CDBOper;
class QWidget;

// Prints a settlement's receipt the way 打印设置 chose: on the current paper type's sheet or
// roll, through the system's print queue (the preview, as for every report) or straight to a
// receipt printer's raw port as ESC/POS. The raw port is served off the GUI thread; a failure is
// shown once it is known and touches nothing else (the settlement stays as it is).
class CReceiptPrint {
public:
    struct Setup {
        QString paperFolder;    // the current paper type's folder ("R58", "A4", ...)
        QString printer;        // empty: the print queue; else the raw port's "host:port"
        QString archiveFolder;  // where printed receipts are kept
    };
    static Setup Current(CDBOper& db);
    // The folder receipts are kept in: the stored one, else <instance root>/report/receipts.
    static QString ArchiveFolder();
    // The receipt laid out for the paper type's folder: a roll's, else the A4 sheet.
    static ReportDocument Document(const TRptCharge::Values& values, const QString& paperFolder);

    // A new receipt: kept, then printed. What was kept; none when keeping failed (which is shown;
    // the receipt is printed all the same).
    static std::optional<CReceiptArchive::Entry> PrintNew(QWidget* parent, CDBOper& db,
                                                          const TRptCharge::Values& values);
    // A kept receipt printed again on the printer chosen now; false (shown) when it cannot be read.
    static bool Reprint(QWidget* parent, CDBOper& db, const QString& dataFile);

    // Jobs sent to a raw port whose outcome is not known yet (GUI thread).
    static int Pending();

private:
    static void Print(QWidget* parent, const Setup& setup, const TRptCharge::Values& values);
};
