/*
 * Decides the full profile from a rights code and holds the fixed lists of menu-entry and
 * toolbar-button object names that the main window shows or hides by profile and by site.
 */
#include "shell/shellrights.h"

namespace shellrights {

// The full profile is exactly what operatorprofile::IsOwner reports for the code.
bool FullProfile(const std::string& rightCode) {
    return operatorprofile::IsOwner(rightCode);
}

const std::vector<std::string>& ShownInBoth() {
    // Each list is a function-local static, built once on the first call and returned by
    // reference, so every caller shares the same vector.
    static const std::vector<std::string> names = {
        "mnuSystem",      "mnuBusiness",   "mnuHelpMgr",      "mnuHaveover",  "mnuLock",
        "mnuModPasswd",   "mnuClose",      "mnuPreChargeMgr", "mnuChargeMgr", "mnuStat",
        "mnuShiftReport", "mnuDelAllWarn", "mnuHelp",         "mnuAbout",     "mnuPortMgr",
        "btnExit",        "btnLock",       "btnPWD",          "btnWarning",     "mnuPriceQuote"};
    return names;
}

// These names must not also appear in ShownInBoth, or an entry would count as both restricted and
// shared.
const std::vector<std::string>& FullOnly() {
    // The configuration tool edits the database connection and restores the database: it is
    // the owner's, not the cashier's.
    static const std::vector<std::string> names = {
        "miSystem",        "mnuDataSet",       "mmuChargeSet",  "mnuEIASet",    "mnuPortSet",
        "mnuDisctSet",     "mnuServerFeeSet",  "mnuSysDataSet", "mnuUserMgr",   "mnuLogMgr",
        "mnuReportMgr",    "mnuReportView",    "mnuReportResultView", "mnuInstallRePort",
        "mnuPrintSet",     "btnUser",          "btnLog",        "btnEIA",       "btnPhone"};
    return names;
}

const std::vector<std::string>& NeverShown() {
    static const std::vector<std::string> names = {
        "mnuLoadSkin", "mnuLogin", "mnuDBBackup", "mnuSendErrport", "mnuMultipleSet",
        "mnuTrace",    "mnuCountClickNum", "mnuUpdate"};
    return names;
}

const std::vector<std::string>& BoothsOnly() {
    // Site is a separate rule from profile, and these names also appear in the profile lists: for
    // example mnuBusiness is in ShownInBoth and mnuEIASet is in FullOnly.
    static const std::vector<std::string> names = {
        "mnuBusiness", "mnuHaveover", "mnuEIASet",   "mnuPortSet", "mnuDisctSet", "mnuServerFeeSet",
        "mnuSysDataSet", "btnEIA",    "btnPhone",    "btnWarning"};
    return names;
}

const std::vector<std::string>& HeadOfficeOnly() {
    // Shown only at a head office, and only in the full profile.
    static const std::vector<std::string> names = {"mnuChain", "mnuChainStat", "mnuChainHisTicket",
                                                   "mnuChainShiftReport"};
    return names;
}

}  // namespace shellrights
