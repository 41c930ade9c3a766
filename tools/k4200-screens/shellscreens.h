#pragma once

#include "booths/iportmonitor.h"

#include <QString>

#include <functional>
#include <memory>

class CDBOper;
class CMonitorView;
class QWidget;
struct ScreenOptions;

using MakeMonitor = std::function<std::unique_ptr<IPortMonitor>(CMonitorView&)>;

// The counter as the owner sees it after logging in (a call running, the lock manager from its
// menu, the settlement window of the menu), then the main window's own dialogs and the help.
bool SaveShellWindows(const ScreenOptions& options, const MakeMonitor& make, const QString& folder);
// A price quote from an engine built on a small tariff; the configuration tool's pages.
bool SaveQuoteAndDeskset(const ScreenOptions& options, CDBOper& db, QWidget& parent, const QString& folder);
// The restore and the error report dialogs.
bool SaveMaintenanceDialogs(QWidget& parent, const QString& folder);
