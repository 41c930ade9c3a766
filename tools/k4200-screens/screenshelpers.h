#pragma once

#include "booths/boothstate.h"

#include <QString>

#include <string>
#include <vector>

class QDialog;
class QTimer;
class QWidget;
class TFrmPort;

// What scripts/screens passes: the scratch database server, the state pictures, the help bundle
// and the folder the pictures go to.
struct ScreenOptions {
    std::string socket;
    std::string user;
    std::string database = "ipdb";
    std::string pictures;
    std::string help;
    std::string output;
    // "N,PORT,SOCKET" of each shop server of the pictured chain (--shop).
    std::vector<std::string> chainShops;
};

// A port's state as the port monitor derives it from a status report: hook 1 off hook, 2 on
// hook, 3 fault, 4 not installed.
PortState DemoPortState(int hook, bool locked);
// A port of a box that went offline.
PortState OfflinePortState();

// The widget as it is now, into <folder>/<name>.png; false (with a message) when not written.
bool Save(QWidget& widget, const QString& folder, const QString& name);
// A dialog as the cashier sees it, shown and pictured; it is hidden again afterwards.
bool SaveDialog(QDialog& dialog, const QString& folder, const QString& name);
// Clicks a tile's picture, as the cashier selects a booth.
void PressPicture(TFrmPort* tile);
// The login window opens inside the main window's first turn of the event loop: timer, started
// here, logs in there as ipdb with the password "demo" and stops.
void TypeLoginWhenItOpens(QTimer& timer);
