/*
 * Holds the logged-in operator in one process-wide instance.
 */
#include "store/tdatamodulemgr.h"

#include <algorithm>

void TDataModuleMgr::ClearOperator() {
    // Calling clear() alone would leave the password's bytes in memory.
    std::fill(CurOperPwd.begin(), CurOperPwd.end(), '\0');
    CurOperPwd.clear();
    CurOperID.clear();
    CurOperRight.clear();
    CurOperSince.clear();
}

TDataModuleMgr& DataModuleMgr() {
    static TDataModuleMgr module;
    return module;
}
