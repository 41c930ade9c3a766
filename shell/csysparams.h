#pragma once

#include <string>

// The system parameters as the owner edits them: the shop name, the backup folder, the default
// rate in yuan, locking after a settlement and the clock of the ticket times. Every value is
// checked before any is written, so a refused rate leaves the store as it was.
class CSysParams {
public:
    struct Values {
        std::string shopName;
        std::string backupPath;  // ends in "/"
        std::string rate;        // yuan with two decimals ("0.30")
        bool autoLock = false;
        bool pcClock = false;
        bool prepaidGuard = false;  // booths are locked when their deposit is used up
        int warnMinutes = 1;        // minutes of warning before, 0 to 60
    };

    enum class Result {
        kSaved,
        kEmptyRate,    // "默认费率不能为空!"
        kBadRate,      // kBadRateText
        kWriteFailed,  // "写注册表失败!" (what could be written is written)
    };

    static constexpr const char* kEmptyRateText = "默认费率不能为空!";
    static constexpr const char* kBadRateText = "默认费率为非法金额,请重新输入!";
    static constexpr const char* kWriteFailedText = "写注册表失败!";
    // The highest default rate: 9999.99 yuan a minute.
    static constexpr long long kMaxRateFen = 999'999;

    // The values as stored, with the defaults of a new shop.
    static Values Load();
    static Result Save(const Values& values);
    // The instance's backup folder when none is stored.
    static std::string DefaultBackupPath();
};
