#pragma once

#include <QString>

class CDBOper;
class DemoPortMonitor;
class TFrmPortMgr;

// The port monitor with its eight demonstration booths, each tile in its state, booth 3's call
// on a deposit in its three stages; false when one could not be written.
bool SaveBoothWindows(TFrmPortMgr& window, DemoPortMonitor& demo, const QString& output);
// The deposit, discount, service fee, settlement and ticket windows of the booths, and from the
// settlement window the report windows.
bool SaveCashierWindows(CDBOper& db, TFrmPortMgr& window, const QString& output);
// The state pictures enlarged on a tile's colour, with their names, to judge them by eye.
bool SaveStatePictures(const QString& folder);
