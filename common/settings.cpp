/*
 * Implements the typed settings accessors on top of CConfig. Each Get opens the value's key for
 * reading, reads with the descriptor's name and default, and falls back to that default when the
 * open fails. Each Set opens the key for writing and writes only if that open succeeded. Every
 * open in this file goes through OpenFor, which maps a Key to its path under HKEY_LOCAL_MACHINE;
 * the helpers in the anonymous namespace add the failure traces. The per-value functions pick a
 * descriptor and turn stored text or numbers into flags or checked ranges; DBBackupPathShown and
 * ReadDbValues share one open across several reads.
 */
#include "common/settings.h"

#include "common/startuphelpers.h"
#include "common/trace.h"

namespace settings {
namespace {

// Names the path that failed, so a trace tells the database key and the main key apart; both cases
// trace at level 2.
void TraceReadFailure(Key key) {
    if (key == Key::Db) {
        TraceMsg(2, "读数据库注册表失败 %s", kK4200DbKey);
    } else {
        TraceMsg(2, "读注册表失败 %s", kK4200MainKey);
    }
}

// Reading never creates a key: create is passed as false, and OpenFor ignores it anyway when
// forWrite is false.
bool OpenForRead(CConfig& config, Key key) {
    if (OpenFor(config, key, false, false) == 1) return true;
    TraceReadFailure(key);
    return false;
}

// The trace here covers only the open; a failed write after a good open is traced separately by
// Write, so a failing Set traces exactly once.
bool OpenForWrite(CConfig& config, Key key, bool create) {
    if (OpenFor(config, key, true, create) == 1) return true;
    TraceAlways("写注册表失败");
    return false;
}

// Anything but the exact text "0" counts as on, so an empty stored string or "no" reads as true;
// only a missing value falls back to a descriptor default, which is "0" for every flag that uses
// this.
bool Flag(const std::string& text) {
    return text != "0";
}

}  // namespace

const char* KeyPath(Key key) {
    return key == Key::Db ? kK4200DbKey : kK4200MainKey;
}

// CConfig::Open is asked to create the key only when both forWrite and create are set; a read-only
// open with create true still passes 0. Callers compare the result with 1 for success.
int OpenFor(CConfig& config, Key key, bool forWrite, bool create) {
    return config.Open(HKEY_LOCAL_MACHINE, KeyPath(key), forWrite && create ? 1 : 0);
}

// Only the value's name and default are used here; value.key is ignored, so the caller must have
// opened the matching key.
std::string Read(CConfig& config, const TextValue& value) {
    return config.ReadString(value.name, value.def);
}

int Read(CConfig& config, const NumberValue& value) {
    return config.ReadInt(value.name, value.def);
}

// WriteString and WriteInt report success as 1; any other result is traced and reported as false.
bool Write(CConfig& config, const TextValue& value, const std::string& text) {
    if (config.WriteString(value.name, text) == 1) return true;
    TraceAlways("写注册表失败");
    return false;
}

bool Write(CConfig& config, const NumberValue& value, int number) {
    if (config.WriteInt(value.name, number) == 1) return true;
    TraceAlways("写注册表失败");
    return false;
}

// Writes through Write, so a failed flag write is traced the same way as any other text.
bool WriteFlag(CConfig& config, const TextValue& value, bool flag) {
    return Write(config, value, std::string(flag ? "1" : "0"));
}

// The CConfig lives only for this call, so each Get opens its key afresh; reading many values this
// way opens the key once per value.
std::string Get(const TextValue& value) {
    CConfig config;
    if (!OpenForRead(config, value.key)) return value.def;
    return Read(config, value);
}

int Get(const NumberValue& value) {
    CConfig config;
    if (!OpenForRead(config, value.key)) return value.def;
    return Read(config, value);
}

// && short-circuits, so Write runs only after a successful open; value.createKey decides whether a
// missing key is made (true for the login values and every database value).
bool Set(const TextValue& value, const std::string& text) {
    CConfig config;
    return OpenForWrite(config, value.key, value.createKey) && Write(config, value, text);
}

bool Set(const NumberValue& value, int number) {
    CConfig config;
    return OpenForWrite(config, value.key, value.createKey) && Write(config, value, number);
}

// --- main key ---
std::string VerSion() {
    return Get(values::VerSion);
}
bool SetVerSion(const std::string& version) {
    return Set(values::VerSion, version);
}
std::string NewVerSion() {
    return Get(values::NewVerSion);
}
bool SetNewVerSion(const std::string& version) {
    return Set(values::NewVerSion, version);
}
std::string SocketIP() {
    return Get(values::SocketIP);
}
bool SetSocketIP(const std::string& address) {
    return Set(values::SocketIP, address);
}
// Through Flag, a stored "yes" or "" reads as on; writing stores "1" or "0".
bool SysDateTime() {
    return Flag(Get(values::SysDateTime));
}
bool SetSysDateTime(bool on) {
    return Set(values::SysDateTime, on ? "1" : "0");
}
bool AutoLock() {
    return Flag(Get(values::AutoLock));
}
bool SetAutoLock(bool on) {
    return Set(values::AutoLock, on ? "1" : "0");
}
std::string SuperName() {
    return Get(values::SuperName);
}
bool SetSuperName(const std::string& name) {
    return Set(values::SuperName, name);
}
std::string Base_Fee() {
    return Get(values::Base_Fee);
}
bool SetBase_Fee(const std::string& fen) {
    return Set(values::Base_Fee, fen);
}
std::string SkinFile() {
    return Get(values::SkinFile);
}
bool SetSkinFile(const std::string& path) {
    return Set(values::SkinFile, path);
}
// Unlike the "0"/"1" flags, this one is on only for the exact text "true", so "1" or "TRUE" read
// as off.
bool IsCountClickNum() {
    return Get(values::IsCountClickNum) == "true";
}
bool SetIsCountClickNum(bool on) {
    return Set(values::IsCountClickNum, on ? "true" : "false");
}
std::string SMTPServer() {
    return Get(values::SMTPServer);
}
bool SetSMTPServer(const std::string& server) {
    return Set(values::SMTPServer, server);
}
std::string FromEmail() {
    return Get(values::FromEmail);
}
bool SetFromEmail(const std::string& address) {
    return Set(values::FromEmail, address);
}
std::string OutputPath() {
    return Get(values::OutputPath);
}
bool SetOutputPath(const std::string& path) {
    return Set(values::OutputPath, path);
}
std::string LoginUser() {
    return Get(values::LoginUser);
}
bool SetLoginUser(const std::string& operatorId) {
    return Set(values::LoginUser, operatorId);
}
bool AutoSavePwd() {
    return Flag(Get(values::AutoSavePwd));
}
bool SetAutoSavePwd(bool on) {
    return Set(values::AutoSavePwd, on ? "1" : "0");
}
std::string LoginPwd() {
    return Get(values::LoginPwd);
}
bool SetLoginPwd(const std::string& scrambled) {
    return Set(values::LoginPwd, scrambled);
}
std::string BroadcastIP() {
    return Get(values::BroadcastIP);
}
bool SetBroadcastIP(const std::string& address) {
    return Set(values::BroadcastIP, address);
}
// Stored in the main key under the name "Port", which is a separate entry from the database key's
// "Port" read by Port() below.
int DownPort() {
    return Get(values::DownPort);
}
bool SetDownPort(int port) {
    return Set(values::DownPort, port);
}
std::string DownSvrAddress() {
    return Get(values::DownSvrAddress);
}
bool SetDownSvrAddress(const std::string& address) {
    return Set(values::DownSvrAddress, address);
}
int Debug() {
    return Get(values::Debug);
}
bool SetDebug(int on) {
    return Set(values::Debug, on);
}
int Level() {
    return Get(values::Level);
}
bool SetLevel(int level) {
    return Set(values::Level, level);
}
std::string FetchVersion() {
    return Get(values::FetchVersion);
}
bool SetFetchVersion(const std::string& version) {
    return Set(values::FetchVersion, version);
}
std::string UpdateKey() {
    return Get(values::UpdateKey);
}
bool SetUpdateKey(const std::string& publicKeyHex) {
    return Set(values::UpdateKey, publicKeyHex);
}
bool PrepaidGuard() {
    return Flag(Get(values::PrepaidGuard));
}
bool SetPrepaidGuard(bool on) {
    return Set(values::PrepaidGuard, on ? "1" : "0");
}
int PrepaidWarnMinutes() {
    const int minutes = Get(values::PrepaidWarnMinutes);
    // Out-of-range values fall back to the descriptor default: a stored 90 or -5 gives 1, while 0
    // and 60 are kept.
    return minutes >= 0 && minutes <= 60 ? minutes : values::PrepaidWarnMinutes.def;
}
bool SetPrepaidWarnMinutes(int minutes) {
    return Set(values::PrepaidWarnMinutes, minutes);
}
std::string ReceiptPrinter() {
    return Get(values::ReceiptPrinter);
}
bool SetReceiptPrinter(const std::string& printer) {
    return Set(values::ReceiptPrinter, printer);
}
std::string ReceiptFolder() {
    return Get(values::ReceiptFolder);
}
bool SetReceiptFolder(const std::string& folder) {
    return Set(values::ReceiptFolder, folder);
}

// --- database key ---
std::string DataBase() {
    return Get(values::DataBase);
}
bool SetDataBase(const std::string& schema) {
    return Set(values::DataBase, schema);
}
std::string Host() {
    return Get(values::Host);
}
bool SetHost(const std::string& host) {
    return Set(values::Host, host);
}
std::string UserName() {
    return Get(values::UserName);
}
bool SetUserName(const std::string& user) {
    return Set(values::UserName, user);
}
std::string Password() {
    return Get(values::Password);
}
bool SetPassword(const std::string& scrambled) {
    return Set(values::Password, scrambled);
}
int Port() {
    return Get(values::Port);
}
bool SetPort(int port) {
    return Set(values::Port, port);
}
std::string Unix_Socket() {
    return Get(values::Unix_Socket);
}
bool SetUnix_Socket(const std::string& socketPath) {
    return Set(values::Unix_Socket, socketPath);
}
int Client_Flag() {
    return Get(values::Client_Flag);
}
bool SetClient_Flag(int flags) {
    return Set(values::Client_Flag, flags);
}
// Compares with "1" exactly rather than using Flag, so any other text, including an empty string,
// reads as false.
bool DBLoginOn() {
    return Get(values::DBLoginOn) == "1";
}
bool SetDBLoginOn(bool on) {
    return Set(values::DBLoginOn, on ? "1" : "0");
}
std::string DBBackupPath() {
    return Get(values::DBBackupPath);
}
bool SetDBBackupPath(const std::string& folder) {
    return Set(values::DBBackupPath, folder);
}
int DBBackupCycle() {
    return Get(values::DBBackupCycle);
}
bool SetDBBackupCycle(int count) {
    return Set(values::DBBackupCycle, count);
}
int DBBackupTimeLong() {
    return Get(values::DBBackupTimeLong);
}
bool SetDBBackupTimeLong(int days) {
    return Set(values::DBBackupTimeLong, days);
}
int DBBackupPreFileIndex() {
    return Get(values::DBBackupPreFileIndex);
}
bool SetDBBackupPreFileIndex(int index) {
    return Set(values::DBBackupPreFileIndex, index);
}
std::string DBBackupPreTime() {
    return Get(values::DBBackupPreTime);
}
bool SetDBBackupPreTime(const std::string& time) {
    return Set(values::DBBackupPreTime, time);
}
int DBClearTimeLong() {
    return Get(values::DBClearTimeLong);
}
bool SetDBClearTimeLong(int days) {
    return Set(values::DBClearTimeLong, days);
}
std::string DBClearPreTime() {
    return Get(values::DBClearPreTime);
}
bool SetDBClearPreTime(const std::string& time) {
    return Set(values::DBClearPreTime, time);
}
std::string DBService() {
    return Get(values::DBService);
}
bool SetDBService(const std::string& unit) {
    return Set(values::DBService, unit);
}
int ShopNumber() {
    int shop = Get(values::ShopNumber);
    // A stored 1000 or -3 reads as 0, the same as a shop that never joined a chain.
    return shop >= 1 && shop <= 999 ? shop : 0;
}
bool SetShopNumber(int shop) {
    return Set(values::ShopNumber, shop);
}
std::string ReplPassword() {
    return Get(values::ReplPassword);
}
bool SetReplPassword(const std::string& scrambled) {
    return Set(values::ReplPassword, scrambled);
}
bool ChainTariff() {
    return Flag(Get(values::ChainTariff));
}
bool SetChainTariff(bool follow) {
    return Set(values::ChainTariff, follow ? "1" : "0");
}
// Only the number 1 counts; a stored 2 reads as false.
bool HeadOffice() {
    return Get(values::HeadOffice) == 1;
}
bool SetHeadOffice(bool on) {
    return Set(values::HeadOffice, on ? 1 : 0);
}

// Calls OpenFor directly rather than OpenForRead, so a missing database key falls back silently
// without a level-2 trace. The fallback is built from InstanceRoot, not from the descriptor's
// "../Backup/".
std::string DBBackupPathShown() {
    std::string folder = InstanceRoot();
    // Avoids a doubled slash: an instance root "/opt/k4200" gives "/opt/k4200/Backup/", and a root
    // of "/" gives "/Backup/".
    if (folder.empty() || folder.back() != '/') folder += "/";
    folder += "Backup/";
    CConfig config;
    if (OpenFor(config, Key::Db, false, false) == 1)
        folder = config.ReadString(values::DBBackupPath.name, folder);
    // Accepts either separator as the ending, so a stored "D:\bak\" is kept as is, "../Backup"
    // becomes "../Backup/", and an empty result becomes "/".
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += "/";
    return folder;
}

DbValues ReadDbValues() {
    DbValues db;
    CConfig config;
    // The reads below run whether or not this open succeeded; opened is what tells the caller
    // which case occurred.
    db.opened = OpenForRead(config, Key::Db);
    db.dataBase = Read(config, values::DataBase);
    db.host = Read(config, values::Host);
    db.userName = Read(config, values::UserName);
    db.password = Read(config, values::Password);
    db.port = Read(config, values::Port);
    db.unixSocket = Read(config, values::Unix_Socket);
    db.clientFlag = Read(config, values::Client_Flag);
    return db;
}

}  // namespace settings
