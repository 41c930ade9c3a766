#pragma once

#include <QString>

class CDBOper;
class ISiteMonitor;
class QWidget;

// Pictures of the site setup and tariff windows, with demonstration tariffs added to the
// database; false when one could not be written.
bool SaveSetupWindows(CDBOper& db, ISiteMonitor& monitor, QWidget& parent, const QString& folder);
