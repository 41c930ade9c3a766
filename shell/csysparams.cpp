/*
 * Reads and writes the system parameters through the settings layer, split over two keys: Db holds
 * the backup folder, and Main holds the shop name, the flags, the default rate and the prepaid
 * settings. Load falls back to defaults whenever a key will not open. Save checks the rate before
 * it opens anything, then writes every value it can, and reports failure if any open or write
 * failed.
 */
#include "shell/csysparams.h"

#include "common/money.h"
#include "common/settings.h"
#include "common/startuphelpers.h"

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Any stored text other than exactly "0" counts as on, including an empty one.
bool IsFlagOn(const std::string& value) {
    return value != "0";
}

}  // namespace

std::string CSysParams::DefaultBackupPath() {
    return InstanceRoot() + "/Backup/";
}

CSysParams::Values CSysParams::Load() {
    Values values;
    const std::string fallback = DefaultBackupPath();
    const settings::TextValue backupPath{settings::Key::Db, settings::values::DBBackupPath.name, fallback.c_str(),
                                         true};
    CConfig db;
    // Only a return of 1 from OpenFor counts as opened; in any other case the default folder under
    // the instance root is used.
    values.backupPath = settings::OpenFor(db, settings::Key::Db, false, false) == 1 ? settings::Read(db, backupPath)
                                                                                   : fallback;
    db.Close();
    // A trailing separator is added when it is missing: "D:/bak" becomes "D:/bak/", and an empty
    // path becomes "/".
    if (values.backupPath.empty() || (values.backupPath.back() != '/' && values.backupPath.back() != '\\'))
        values.backupPath += "/";

    values.shopName = settings::values::SuperName.def;
    CConfig main;
    // When Main will not open, the shop name is the default while rate stays empty and the flags,
    // prepaid guard and warning minutes keep the defaults of Values.
    if (settings::OpenFor(main, settings::Key::Main, false, false) != 1) return values;
    values.shopName = settings::Read(main, settings::values::SuperName);
    values.autoLock = IsFlagOn(settings::Read(main, settings::values::AutoLock));
    values.pcClock = IsFlagOn(settings::Read(main, settings::values::SysDateTime));
    // A stored rate that is no whole number of fen shows as 0.00, as the agent reads it.
    const std::string fen = settings::Read(main, settings::values::Base_Fee);
    // A stored value of "30" fen shows as "0.30". A value that does not parse shows as the text of
    // a zero Money, which is "0.00".
    const auto stored = Money::ParseStoredFen(fen);
    values.rate = (stored ? *stored : Money()).Text2();
    main.Close();
    values.prepaidGuard = settings::PrepaidGuard();
    values.warnMinutes = settings::PrepaidWarnMinutes();
    return values;
}

CSysParams::Result CSysParams::Save(const Values& values) {
    const std::string rateText = Trimmed(values.rate);
    if (rateText.empty()) return Result::kEmptyRate;
    const auto rate = Money::ParseYuan(rateText);
    // The rate is checked before any key is opened, so a refused rate writes nothing. For example,
    // "10000" yuan is 1,000,000 fen, which is above kMaxRateFen (999,999), so the result is
    // kBadRate.
    if (!rate || rate->FenValue() > kMaxRateFen) return Result::kBadRate;

    bool written = true;
    const std::string backupPath = Trimmed(values.backupPath);
    CConfig db;
    // A Db key that will not open only marks the save as failed; the Main values are still
    // written.
    if (settings::OpenFor(db, settings::Key::Db, true, true) != 1) {
        written = false;
    } else if (backupPath != settings::kDBBackupPathAsShown && backupPath != "..\\backup\\") {
        written = settings::Write(db, settings::values::DBBackupPath, backupPath);
    }
    db.Close();

    CConfig main;
    // Returns at once, even though the backup folder may already have been written.
    if (settings::OpenFor(main, settings::Key::Main, true, false) != 1) return Result::kWriteFailed;
    // written sits after the call, so every write still runs after an earlier one has failed.
    written = settings::Write(main, settings::values::SuperName, Trimmed(values.shopName)) && written;
    written = settings::WriteFlag(main, settings::values::AutoLock, values.autoLock) && written;
    written = settings::Write(main, settings::values::Base_Fee, rate->SqlFen()) && written;
    written = settings::WriteFlag(main, settings::values::SysDateTime, values.pcClock) && written;
    written = settings::WriteFlag(main, settings::values::PrepaidGuard, values.prepaidGuard) && written;
    written = settings::Write(main, settings::values::PrepaidWarnMinutes, values.warnMinutes) && written;
    return written ? Result::kSaved : Result::kWriteFailed;
}
