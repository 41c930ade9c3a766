/*
 * Reads and writes the configuration tool's values in the settings store, and runs the connection
 * test, the restore and the owner check. Load opens the database key and the main key for reading
 * and fills a DesksetValues whose defaults stand wherever a key or value is missing. The Save
 * methods reopen the keys for writing and return empty text on success or one of the class's
 * message texts. Passwords stay scrambled in the store; StoredPassword is the only path here to
 * the clear text, which TestConnection uses when no password is typed.
 */
#include "deskset/cdesksetsettings.h"

#include "common/scrambler.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "common/trace.h"
#include "maint/ownerlogin.h"
#include "store/cdbconnection.h"
#include "store/database_param.h"

#include <charconv>

namespace {

// Strips spaces, tabs and line ends from both ends; text made only of these gives an empty string.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A whole number of at least 1 that a 32-bit value holds; 0 when the text is none.
int PositiveNumber(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // Each test refuses one case: "" is empty, "x" gives an error, "7d" stops short of the end,
    // and "0" or "-3" is below 1. For example, " 12 " becomes 12 after trimming, and a number too
    // large for int makes from_chars report an error, so the result is 0.
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() || value < 1) return 0;
    return value;
}

std::string Unscrambled(const std::string& scrambled, bool* ok) {
    *ok = true;
    // An empty stored password means no password, so it counts as readable and is not passed to
    // the unscrambler.
    if (scrambled.empty()) return std::string();
    std::string plain = UnscramblePassword(scrambled, ok);
    // ok is set by UnscramblePassword; a failed unscramble yields an empty text, never a partial
    // one.
    return *ok ? plain : std::string();
}

}  // namespace

DesksetValues CDesksetSettings::Load() {
    DesksetValues values;
    // The instance's Backup folder is shown when the key has no backup path; it also becomes the
    // default for the path read at the end.
    values.backupPath = InstanceRoot() + "/Backup/";
    CConfig db;
    // Only a result of 1 counts as an opened key; otherwise every field keeps its default and
    // dbKeyFound stays false.
    if (settings::OpenFor(db, settings::Key::Db, false, false) == 1) {
        values.dbKeyFound = true;
        namespace v = settings::values;
        values.user = db.ReadString(v::UserName.name, "root");
        const std::string scrambled = settings::Read(db, v::Password);
        values.hasPassword = !scrambled.empty();
        bool readable = true;
        // The clear text is discarded here and only its readability is kept, so Load never holds
        // the password.
        Unscrambled(scrambled, &readable);
        // The other values are read all the same: a later save must not wipe them.
        values.passwordUnreadable = !readable;
        values.database = settings::Read(db, v::DataBase);
        values.clientFlag = settings::Read(db, v::Client_Flag);
        values.host = db.ReadString(v::Host.name, "localhost");
        values.port = settings::Read(db, v::Port);
        values.socket = settings::Read(db, v::Unix_Socket);
        values.backupCycle = settings::Read(db, v::DBBackupCycle);
        values.backupTimeLong = settings::Read(db, v::DBBackupTimeLong);
        values.clearTimeLong = settings::Read(db, v::DBClearTimeLong);
        // The value description is built here so that the instance's Backup folder, not a fixed
        // text, is the default when the key lacks a path.
        const settings::TextValue path{settings::Key::Db, v::DBBackupPath.name, values.backupPath.c_str(), true};
        values.backupPath = settings::Read(db, path);
    }
    // Ensures a trailing separator: "/srv/bak" becomes "/srv/bak/", and an empty path becomes "/".
    if (values.backupPath.empty() || (values.backupPath.back() != '/' && values.backupPath.back() != '\\'))
        values.backupPath += "/";
    CConfig main;
    if (settings::OpenFor(main, settings::Key::Main, false, false) == 1)
        values.socketIP = main.ReadString(settings::values::SocketIP.name, settings::kSocketIPShownDefault);
    return values;
}

std::string CDesksetSettings::StoredPassword() {
    bool readable = true;
    return Unscrambled(settings::Password(), &readable);
}

std::string CDesksetSettings::SaveDatabase(const DesksetValues& values, const std::string& newPassword) {
    std::string scrambled;
    if (!newPassword.empty()) {
        // The length is checked before scrambling and before the key is opened, so a refused
        // password writes nothing.
        if (newPassword.size() > scrambler::kMaxPlain) return kPasswordTooLongText;
        scrambled = ScramblePassword(newPassword);
        // An empty scramble result is refused the same way.
        if (scrambled.empty()) return kPasswordTooLongText;
    }
    CConfig db;
    // A failure to open returns before any value is written.
    if (settings::OpenFor(db, settings::Key::Db, true, true) != 1) return kWriteFailedText;
    namespace v = settings::values;
    // The new write sits left of &&, so each write runs even after an earlier one failed; written
    // ends true only if all succeeded.
    bool written = settings::Write(db, v::UserName, values.user);
    // With no new password, the stored entry is left untouched, even one that cannot be
    // unscrambled.
    if (!newPassword.empty()) written = settings::Write(db, v::Password, scrambled) && written;
    written = settings::Write(db, v::DataBase, values.database) && written;
    written = settings::Write(db, v::Client_Flag, values.clientFlag) && written;
    written = settings::Write(db, v::Host, values.host) && written;
    written = settings::Write(db, v::Port, values.port) && written;
    written = settings::Write(db, v::Unix_Socket, values.socket) && written;
    return written ? std::string() : kWriteFailedText;
}

std::string CDesksetSettings::SaveSocketIP(const std::string& address) {
    CConfig main;
    if (settings::OpenFor(main, settings::Key::Main, true, false) != 1) return kWriteFailedText;
    return settings::Write(main, settings::values::SocketIP, address) ? std::string() : kWriteFailedText;
}

std::string CDesksetSettings::SaveBackup(const std::string& path, const std::string& interval,
                                         const std::string& cycle, const std::string& keepDays) {
    const int timeLong = PositiveNumber(interval);
    const int backupCycle = PositiveNumber(cycle);
    const int clearTimeLong = PositiveNumber(keepDays);
    // All three numbers are checked before the key is opened, so one bad number writes nothing.
    if (timeLong == 0 || backupCycle == 0 || clearTimeLong == 0) return kBackupValueText;
    CConfig db;
    if (settings::OpenFor(db, settings::Key::Db, true, true) != 1) return kWriteFailedText;
    namespace v = settings::values;
    bool written = true;
    const std::string folder = Trimmed(path);
    // When the path is the shown default or the text "..\\backup\\", nothing is written, and the
    // stored entry keeps whatever it had.
    if (folder != settings::kDBBackupPathAsShown && folder != "..\\backup\\")
        written = settings::Write(db, v::DBBackupPath, folder);
    written = settings::Write(db, v::DBBackupCycle, backupCycle) && written;
    written = settings::Write(db, v::DBBackupTimeLong, timeLong) && written;
    written = settings::Write(db, v::DBClearTimeLong, clearTimeLong) && written;
    return written ? std::string() : kWriteFailedText;
}

bool CDesksetSettings::TestConnection(const DesksetValues& values, const std::string& typedPassword) {
    database_param param;
    // The text localhost is sent as an empty host; any other host is sent as typed.
    SetDbParamText(param.host, values.host == "localhost" ? std::string() : values.host);
    SetDbParamText(param.user, values.user);
    // An empty typed password falls back to the stored one, which is itself empty when none is
    // stored or it cannot be unscrambled.
    SetDbParamText(param.password, typedPassword.empty() ? StoredPassword() : typedPassword);
    SetDbParamText(param.database, values.database);
    param.port = static_cast<std::uint32_t>(values.port);
    SetDbParamText(param.unix_socket, values.socket);
    param.client_flag = static_cast<std::uint32_t>(values.clientFlag);
    CDbConnection connection;
    return connection.Open(param);
}

RestoreOutcome CDesksetSettings::Restore(const std::string& file, const std::string& database) {
    RestoreRequest request;
    // The login comes from the stored settings, not from unsaved edits on the page.
    request.mysqlTool = MySqlTool("mysql");
    CMySqlOptionFile::FromSettings(&request.connection);
    request.schema = database;
    request.file = file;
    RestoreOutcome outcome = RestoreDatabase(request);
    // Only failures are traced, with the file and the outcome's reason.
    if (!outcome.Restored()) TraceAlways("restore of %s failed: %s", file.c_str(), outcome.reason.c_str());
    return outcome;
}

std::string CDesksetSettings::CheckOwner(const std::string& database, const std::string& id,
                                         const std::string& password) {
    CMySqlOptionFile::Values connection;
    CMySqlOptionFile::FromSettings(&connection);
    // Checks against the connection in the store, so unsaved page edits play no part.
    return CheckOwnerLogin(connection, database, id, password);
}
