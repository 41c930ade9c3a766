#pragma once

#include <QString>

class CDBOper;
class QWidget;
class TFrmChargeMgr;

// The history, statistics, output, paper, receipt archive and report windows over today's paid
// tickets of booth 4 and the settlements that paid them, and ipdb's shift report; false when one
// could not be written.
bool SaveReportWindows(CDBOper& db, TFrmChargeMgr& charge, QWidget& parent, const QString& folder);
