#pragma once

#include "maint/restoredatabase.h"

#include <string>

// What the configuration tool reads and writes in the settings store: the database connection,
// the box link address and the backup values. The stored database password is never handed out
// as text to show: an empty password edit keeps it.
struct DesksetValues {
    bool dbKeyFound = false;
    std::string user = "root";
    std::string database = "ipdb";
    bool hasPassword = false;         // a password is stored
    bool passwordUnreadable = false;  // ... but it cannot be unscrambled
    // Written back as read; the tool does not edit them.
    std::string host = "localhost";
    int port = 3306;
    int clientFlag = 0;
    std::string socket;
    int backupCycle = 7;
    int backupTimeLong = 1;
    int clearTimeLong = 90;
    std::string backupPath;  // as shown: the stored folder, or the instance's Backup folder
    std::string socketIP = "0.0.0.0";
};

class CDesksetSettings {
public:
    static constexpr const char* kWriteFailedText = "写注册表失败";
    static constexpr const char* kUnreadablePasswordText = "密码解密错误!";
    static constexpr const char* kPasswordTooLongText = "密码太长,请重新输入!";
    static constexpr const char* kBackupValueText = "备份和清理参数必须是大于0的整数!";

    static DesksetValues Load();
    // The database page; an empty newPassword keeps the stored one. Empty text on success, else
    // the message to show (nothing is written after a refused value).
    static std::string SaveDatabase(const DesksetValues& values, const std::string& newPassword);
    static std::string SaveSocketIP(const std::string& address);
    // The backup page: every number must be a whole number of at least 1.
    static std::string SaveBackup(const std::string& path, const std::string& interval, const std::string& cycle,
                                  const std::string& keepDays);
    // Connects with the values and the typed password (empty: the stored one); true when the
    // server let us in.
    static bool TestConnection(const DesksetValues& values, const std::string& typedPassword);
    // Replaces the tables of database by those of the backup file, all of them or none, with the
    // database client (without a shell, the stored connection values in a private option file).
    static RestoreOutcome Restore(const std::string& file, const std::string& database);
    // Empty when id and password are an owner's of database (the login's check), else the
    // message to show.
    static std::string CheckOwner(const std::string& database, const std::string& id, const std::string& password);
    // The stored password in clear; empty when none is stored or it cannot be unscrambled.
    static std::string StoredPassword();
};
