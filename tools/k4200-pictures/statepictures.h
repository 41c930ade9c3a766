#pragma once

#include <QImage>
#include <QString>

#include <vector>

// The booth state pictures, drawn here so that the system carries no third-party artwork. One
// per port state: lock (open or closed) × hook state (off hook, on hook, fault, not installed).
struct StatePicture {
    QString fileName;  // "PORTLOCK_ONHOOK.png"
    bool locked;
    int hook;  // 1 off hook, 2 on hook, 3 fault, 4 not installed
};

// Every picture the port monitor asks for.
std::vector<StatePicture> StatePictures();

// The 32×32 picture of a state: the telephone shows the hook state (handset lifted, resting,
// askew with a warning mark, or a grey outline), the corner badge the lock (a closed red
// padlock, with a red frame, or an open green one).
QImage DrawStatePicture(bool locked, int hook);
