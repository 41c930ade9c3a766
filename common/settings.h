#pragma once

#include <string>

#include "common/cconfig.h"

// Typed access to every value of the settings store: one reader and one writer per value, each
// default written once, in the descriptors below.
//
// A reader opens the value's key, reads, closes, and gives the default when the key cannot be
// opened (tracing "读数据库注册表失败 %s" at level 2 for the database key). A writer opens the key
// (the database key with create, the main key without, except the login values, which create it),
// writes, closes; on failure it traces "写注册表失败" with TraceAlways and returns false.
//
// Code that reads or writes several values in one go may open a CConfig itself and use Read/Write
// with the descriptors, so that no caller spells a value name or a default.
namespace settings {

enum class Key { Main, Db };

struct TextValue {
    Key key;
    const char* name;
    const char* def;
    bool createKey;  // writers create the key when it is missing
};

struct NumberValue {
    Key key;
    const char* name;
    int def;
    bool createKey;
};

// The key path of a key (kK4200MainKey or kK4200DbKey).
const char* KeyPath(Key key);

namespace values {
// Main key.
inline constexpr TextValue VerSion{Key::Main, "VerSion", "", false};
inline constexpr TextValue NewVerSion{Key::Main, "NewVerSion", "", false};
inline constexpr TextValue SocketIP{Key::Main, "SocketIP", "", false};
inline constexpr TextValue SysDateTime{Key::Main, "SysDateTime", "0", false};
inline constexpr TextValue AutoLock{Key::Main, "AutoLock", "0", false};
inline constexpr TextValue SuperName{Key::Main, "SuperName", "XXXXIP超市", false};
inline constexpr TextValue Base_Fee{Key::Main, "Base_Fee", "30", false};
inline constexpr TextValue SkinFile{Key::Main, "SkinFile", "", false};
inline constexpr TextValue IsCountClickNum{Key::Main, "IsCountClickNum", "false", false};
inline constexpr TextValue SMTPServer{Key::Main, "SMTPServer", "", false};
inline constexpr TextValue FromEmail{Key::Main, "FromEmail", "", false};
inline constexpr TextValue OutputPath{Key::Main, "OutputPath", "", false};
inline constexpr TextValue LoginUser{Key::Main, "LoginUser", "ipdb", true};
inline constexpr TextValue AutoSavePwd{Key::Main, "AutoSavePwd", "0", true};
inline constexpr TextValue LoginPwd{Key::Main, "LoginPwd", "", true};
// Find packets go here unless another address is named.
inline constexpr TextValue BroadcastIP{Key::Main, "BroadcastIP", "255.255.255.255", false};
// The update download service's values (same key; "Version" is "VerSion" by another spelling,
// with the service's own default).
inline constexpr NumberValue DownPort{Key::Main, "Port", 4965, true};
inline constexpr TextValue DownSvrAddress{Key::Main, "DownSvrAddress", "0", true};
inline constexpr NumberValue Debug{Key::Main, "Debug", 0, false};
inline constexpr NumberValue Level{Key::Main, "Level", 2, false};
inline constexpr TextValue FetchVersion{Key::Main, "Version", "01.00.00", false};
// Ed25519 public key (64 hexadecimal digits) that signs updates; empty: updates are not signed.
inline constexpr TextValue UpdateKey{Key::Main, "UpdateKey", "", false};
// Booths with an open deposit are locked when their call has used it up ("1"), with a warning
// this many minutes before.
inline constexpr TextValue PrepaidGuard{Key::Main, "PrepaidGuard", "0", false};
inline constexpr NumberValue PrepaidWarnMinutes{Key::Main, "PrepaidWarnMinutes", 1, false};
// The receipt printer: empty for the system's print queue, else "host:port" of a printer's raw
// port, which is sent ESC/POS.
inline constexpr TextValue ReceiptPrinter{Key::Main, "ReceiptPrinter", "", false};
// The folder printed receipts are kept in; empty: "<instance root>/report/receipts".
inline constexpr TextValue ReceiptFolder{Key::Main, "ReceiptFolder", "", false};

// Database key.
inline constexpr TextValue DataBase{Key::Db, "DataBase", "ipdb", true};
inline constexpr TextValue Host{Key::Db, "Host", "", true};
inline constexpr TextValue UserName{Key::Db, "UserName", "", true};
inline constexpr TextValue Password{Key::Db, "Password", "", true};
inline constexpr NumberValue Port{Key::Db, "Port", 3306, true};
inline constexpr TextValue Unix_Socket{Key::Db, "Unix_Socket", "", true};
inline constexpr NumberValue Client_Flag{Key::Db, "Client_Flag", 0, true};
// Missing until the first run's maintenance pass writes "1": a database no run has used yet did
// not end badly, and checking its tables on the first start would only look like a crash.
inline constexpr TextValue DBLoginOn{Key::Db, "DBLoginOn", "0", true};
inline constexpr TextValue DBBackupPath{Key::Db, "DBBackupPath", "../Backup/", true};
inline constexpr NumberValue DBBackupCycle{Key::Db, "DBBackupCycle", 7, true};
inline constexpr NumberValue DBBackupTimeLong{Key::Db, "DBBackupTimeLong", 1, true};
inline constexpr NumberValue DBBackupPreFileIndex{Key::Db, "DBBackupPreFileIndex", 0, true};
inline constexpr TextValue DBBackupPreTime{Key::Db, "DBBackupPreTime", "", true};
inline constexpr NumberValue DBClearTimeLong{Key::Db, "DBClearTimeLong", 90, true};
inline constexpr TextValue DBClearPreTime{Key::Db, "DBClearPreTime", "", true};
// systemd unit of an installed database server.
inline constexpr TextValue DBService{Key::Db, "DBService", "mariadb", true};
// The shop's number in a chain (1-999); 0: the shop has not joined one. The instance's database
// script reads it to switch on the binary log.
inline constexpr NumberValue ShopNumber{Key::Db, "ShopNumber", 0, true};
// The password of the account the head office replicates this shop with, scrambled.
inline constexpr TextValue ReplPassword{Key::Db, "ReplPassword", "", true};
// "1": the shop prices calls by the tariff its head office publishes; "0": by its own.
inline constexpr TextValue ChainTariff{Key::Db, "ChainTariff", "0", true};
// 1: this instance is a chain's head office (k4200-chain writes it when the first shop is added);
// its K4200 shows the shops instead of booths.
inline constexpr NumberValue HeadOffice{Key::Db, "HeadOffice", 0, true};
}  // namespace values

// The backup folder text that the configuration tool and the system parameters dialog show when
// nothing else is chosen; saving it unchanged writes nothing.
inline constexpr const char* kDBBackupPathAsShown = "../backup/";
// The address a local-address choice shows when none is stored.
inline constexpr const char* kSocketIPShownDefault = "0.0.0.0";

// Opens the key of a value for reading (create = 0) or writing (create as the value says).
int OpenFor(CConfig& config, Key key, bool forWrite, bool create);

// Reading and writing through a key the caller has opened.
std::string Read(CConfig& config, const TextValue& value);
int Read(CConfig& config, const NumberValue& value);
bool Write(CConfig& config, const TextValue& value, const std::string& text);
bool Write(CConfig& config, const NumberValue& value, int number);
// Flags stored as "0"/"1".
bool WriteFlag(CConfig& config, const TextValue& value, bool flag);

// One value, opening and closing its key (see the top of this file).
std::string Get(const TextValue& value);
int Get(const NumberValue& value);
bool Set(const TextValue& value, const std::string& text);
bool Set(const NumberValue& value, int number);

// --- main key ---
std::string VerSion();
bool SetVerSion(const std::string& version);
std::string NewVerSion();
bool SetNewVerSion(const std::string& version);
std::string SocketIP();
bool SetSocketIP(const std::string& address);
// On unless the stored text is "0".
bool SysDateTime();
bool SetSysDateTime(bool on);
bool AutoLock();
bool SetAutoLock(bool on);
std::string SuperName();
bool SetSuperName(const std::string& name);
// Whole number of fen, as text.
std::string Base_Fee();
bool SetBase_Fee(const std::string& fen);
std::string SkinFile();
bool SetSkinFile(const std::string& path);
// On when the stored text is "true".
bool IsCountClickNum();
bool SetIsCountClickNum(bool on);
std::string SMTPServer();
bool SetSMTPServer(const std::string& server);
std::string FromEmail();
bool SetFromEmail(const std::string& address);
std::string OutputPath();
bool SetOutputPath(const std::string& path);
std::string LoginUser();
bool SetLoginUser(const std::string& operatorId);
bool AutoSavePwd();
bool SetAutoSavePwd(bool on);
// Scrambled text as stored.
std::string LoginPwd();
bool SetLoginPwd(const std::string& scrambled);
std::string BroadcastIP();
bool SetBroadcastIP(const std::string& address);
int DownPort();
bool SetDownPort(int port);
std::string DownSvrAddress();
bool SetDownSvrAddress(const std::string& address);
int Debug();
bool SetDebug(int on);
int Level();
bool SetLevel(int level);
std::string FetchVersion();
bool SetFetchVersion(const std::string& version);
std::string UpdateKey();
bool SetUpdateKey(const std::string& publicKeyHex);
bool PrepaidGuard();
bool SetPrepaidGuard(bool on);
// 0 to 60; a stored value outside gives the default.
int PrepaidWarnMinutes();
bool SetPrepaidWarnMinutes(int minutes);
std::string ReceiptPrinter();
bool SetReceiptPrinter(const std::string& printer);
std::string ReceiptFolder();
bool SetReceiptFolder(const std::string& folder);

// --- database key ---
std::string DataBase();
bool SetDataBase(const std::string& schema);
std::string Host();
bool SetHost(const std::string& host);
std::string UserName();
bool SetUserName(const std::string& user);
// Scrambled text as stored.
std::string Password();
bool SetPassword(const std::string& scrambled);
int Port();
bool SetPort(int port);
std::string Unix_Socket();
bool SetUnix_Socket(const std::string& socketPath);
int Client_Flag();
bool SetClient_Flag(int flags);
// True when the stored text is "1": the last run did not end in order.
bool DBLoginOn();
bool SetDBLoginOn(bool on);
// The folder the maintenance pass backs up to (relative to the current folder unless absolute).
std::string DBBackupPath();
bool SetDBBackupPath(const std::string& folder);
// The backup folder as the dialogs show it: the stored folder, else the instance root's "Backup/",
// always ending in a separator.
std::string DBBackupPathShown();
int DBBackupCycle();
bool SetDBBackupCycle(int count);
int DBBackupTimeLong();
bool SetDBBackupTimeLong(int days);
int DBBackupPreFileIndex();
bool SetDBBackupPreFileIndex(int index);
std::string DBBackupPreTime();
bool SetDBBackupPreTime(const std::string& time);
int DBClearTimeLong();
bool SetDBClearTimeLong(int days);
std::string DBClearPreTime();
bool SetDBClearPreTime(const std::string& time);
std::string DBService();
bool SetDBService(const std::string& unit);
// 0 unless a number of 1-999 is stored.
int ShopNumber();
bool SetShopNumber(int shop);
// Scrambled text as stored.
std::string ReplPassword();
bool SetReplPassword(const std::string& scrambled);
// The shop follows its head office's tariff (and may not edit its own).
bool ChainTariff();
bool SetChainTariff(bool follow);
bool HeadOffice();
bool SetHeadOffice(bool on);

// The connection values of the database key, read with one open. opened is false (and every
// value its default) when the key could not be opened; that is traced once at level 2.
struct DbValues {
    std::string dataBase;
    std::string host;
    std::string userName;
    std::string password;  // scrambled, as stored
    int port = 0;
    std::string unixSocket;
    int clientFlag = 0;
    bool opened = false;
};
DbValues ReadDbValues();

}  // namespace settings
