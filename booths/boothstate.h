#pragma once

#include <string>

// What every window and core knows of a booth: its phone row, its port's state, the call it runs
// on a deposit and the prepaid guard's switch. The port monitor derives them; the settlement,
// the site setup and the windows read them through IPortMonitor.

// One configured booth phone (a row of tbl_phone).
struct PhoneRow {
    int phone_id = 0;
    std::string eia_name;
    int port_no = 0;
    std::string phone_num;
};

// The prepaid guard: a booth with an open deposit stops when its call has used the deposit less
// what the booth owes already.
struct PrepaidGuard {
    bool on = false;
    int warningMinutes = 1;  // the warning comes this long before the end
};

// The state of one booth port as the port monitor derives it from a port status report.
struct PortState {
    int state = 4;             // 1 off hook, 2 on hook, 3 fault, 4 not installed
    char lock = '1';           // '1' unlocked (open), '2' locked (closed)
    std::string picture;       // file name in the picture folder, "PORTUNLOCK_ONHOOK.bmp" ...
    std::string stateText;     // "摘机", "挂机", "话机未挂好!", "未安装", or "?"
    std::string lockText;      // "开锁", "闭锁", or "?"
    bool keepPicture = false;  // true: the tile keeps the picture it shows

    bool operator==(const PortState&) const = default;
};

// A call that runs on a booth's open deposit, as the prepaid guard sees it.
struct PrepaidCall {
    bool guarded = false;       // the booth has an open deposit and the guard is on
    long long secondsLeft = 0;  // until the call's fee would pass the deposit less what is unpaid
    bool warning = false;       // within the warning time before the end
    bool locked = false;        // the deposit was used up and the port locked; stays until unlocked

    bool operator==(const PrepaidCall&) const = default;
};
