#pragma once

#include <string>

// The application's data module: who is logged in. Written by login and handover, read by the
// windows (for instance to number pay records). GUI thread only.
class TDataModuleMgr {
public:
    std::string CurOperID;     // empty while nobody is logged in
    std::string CurOperPwd;    // the password as typed at login (memory only, never stored)
    std::string CurOperRight;  // rights code from tbl_sys_user.user_autho ("RT001", "RT002")
    // When the operator's shift began: the local time of his login or of the handover to him,
    // "YYYY-MM-DD HH:NN:SS" as the operation log writes its times. His shift's takings count
    // from here.
    std::string CurOperSince;

    // Forgets the operator; the password's bytes are overwritten first.
    void ClearOperator();
};

// The program's one data module, created before the main window.
TDataModuleMgr& DataModuleMgr();
