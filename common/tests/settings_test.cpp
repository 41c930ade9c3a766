/*
 * Checks the settings readers and writers against the fixture's store, which starts with no keys.
 * Table-driven tests pair every value with its default, and with a writer and a reader. Others
 * check which writers may create the keys, how flag readers parse stored text, the range kept for
 * the warning minutes, how the backup folder is shown, and ReadDbValues. settings::Set writes a
 * raw stored value, so readers' parsing can be tested apart from the typed writers.
 */
#include "common/settings.h"

#include "common/startuphelpers.h"
#include "common/tests/storefixture.h"

#include <functional>

namespace {

using SettingsTest = StoreTest;

// Turns a flag into on or off, so flags fit the tables' string comparisons.
std::string Text(bool flag) {
    return flag ? "on" : "off";
}

// One row per value: a label for failure messages, a reader that gives its result as text, and the
// text expected.
struct Default {
    const char* value;
    std::function<std::string()> read;
    std::string expected;
};

// Every value the system reads, with what it gets when nothing is stored.
std::vector<Default> Defaults() {
    using namespace settings;
    auto n = [](int v) { return std::to_string(v); };
    // Labels marked (download) tell the download values apart from the database Port and the
    // program's VerSion, which share their names.
    return {
        {"VerSion", [] { return VerSion(); }, ""},
        {"NewVerSion", [] { return NewVerSion(); }, ""},
        {"SocketIP", [] { return SocketIP(); }, ""},
        {"SysDateTime", [] { return Text(SysDateTime()); }, "off"},
        {"AutoLock", [] { return Text(AutoLock()); }, "off"},
        {"SuperName", [] { return SuperName(); }, "XXXXIP超市"},
        {"Base_Fee", [] { return Base_Fee(); }, "30"},
        {"SkinFile", [] { return SkinFile(); }, ""},
        {"IsCountClickNum", [] { return Text(IsCountClickNum()); }, "off"},
        {"SMTPServer", [] { return SMTPServer(); }, ""},
        {"FromEmail", [] { return FromEmail(); }, ""},
        {"OutputPath", [] { return OutputPath(); }, ""},
        {"LoginUser", [] { return LoginUser(); }, "ipdb"},
        {"AutoSavePwd", [] { return Text(AutoSavePwd()); }, "off"},
        {"LoginPwd", [] { return LoginPwd(); }, ""},
        {"BroadcastIP", [] { return BroadcastIP(); }, "255.255.255.255"},
        {"Port (download)", [n] { return n(DownPort()); }, "4965"},
        {"DownSvrAddress", [] { return DownSvrAddress(); }, "0"},
        {"Debug", [n] { return n(Debug()); }, "0"},
        {"Level", [n] { return n(Level()); }, "2"},
        {"Version (download)", [] { return FetchVersion(); }, "01.00.00"},
        {"PrepaidGuard", [] { return Text(PrepaidGuard()); }, "off"},
        {"PrepaidWarnMinutes", [n] { return n(PrepaidWarnMinutes()); }, "1"},
        {"DataBase", [] { return DataBase(); }, "ipdb"},
        {"Host", [] { return Host(); }, ""},
        {"UserName", [] { return UserName(); }, ""},
        {"Password", [] { return Password(); }, ""},
        {"Port", [n] { return n(Port()); }, "3306"},
        {"Unix_Socket", [] { return Unix_Socket(); }, ""},
        {"Client_Flag", [n] { return n(Client_Flag()); }, "0"},
        {"DBLoginOn", [] { return Text(DBLoginOn()); }, "off"},
        {"DBBackupPath", [] { return DBBackupPath(); }, "../Backup/"},
        {"DBBackupCycle", [n] { return n(DBBackupCycle()); }, "7"},
        {"DBBackupTimeLong", [n] { return n(DBBackupTimeLong()); }, "1"},
        {"DBBackupPreFileIndex", [n] { return n(DBBackupPreFileIndex()); }, "0"},
        {"DBBackupPreTime", [] { return DBBackupPreTime(); }, ""},
        {"DBClearTimeLong", [n] { return n(DBClearTimeLong()); }, "90"},
        {"DBClearPreTime", [] { return DBClearPreTime(); }, ""},
        {"DBService", [] { return DBService(); }, "mariadb"},
    };
}

TEST_F(SettingsTest, EveryValueHasItsDefaultWithoutAStoreAndWithEmptyKeys) {
    // First with no store at all: every reader gives its default, and ReadDbValues reports that
    // nothing opened yet still fills in the defaults.
    for (const Default& d : Defaults()) EXPECT_EQ(d.read(), d.expected) << d.value << " without a store";
    settings::DbValues db = settings::ReadDbValues();
    EXPECT_FALSE(db.opened);
    EXPECT_EQ(db.dataBase, "ipdb");
    EXPECT_EQ(db.port, 3306);

    CConfig config;
    // Opening the database key with creation allowed returns 1 and makes both keys; the empty keys
    // must read the same defaults.
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);  // creates the main key as well
    for (const Default& d : Defaults()) EXPECT_EQ(d.read(), d.expected) << d.value << " with empty keys";
    EXPECT_TRUE(settings::ReadDbValues().opened);
}

// write takes the text form of the value and reports whether it was stored.
struct RoundTrip {
    const char* value;
    std::function<bool(const std::string&)> write;
    std::function<std::string()> read;
    std::string stored;  // what is written, and what a reader then gets
};

// Each writer stores its own value and each reader reads it back (a swapped name would show here).
std::vector<RoundTrip> RoundTrips() {
    using namespace settings;
    // Converters between the tables' text and the typed writers and readers; only the text "on"
    // sets a flag.
    auto i = [](const std::string& s) { return std::stoi(s); };
    auto n = [](int v) { return std::to_string(v); };
    auto on = [](const std::string& s) { return s == "on"; };
    // Every value except DBLoginOn differs from its default, so a writer that stored nothing fails
    // its read. FetchVersion has no row because it shares VerSion's stored value; it is checked
    // further down.
    return {
        {"VerSion", SetVerSion, VerSion, "03.00.08"},
        {"NewVerSion", SetNewVerSion, NewVerSion, "03.00.09"},
        {"SocketIP", SetSocketIP, SocketIP, "192.168.1.20"},
        {"SysDateTime", [on](auto& s) { return SetSysDateTime(on(s)); }, [] { return Text(SysDateTime()); },
         "on"},
        {"AutoLock", [on](auto& s) { return SetAutoLock(on(s)); }, [] { return Text(AutoLock()); }, "on"},
        {"SuperName", SetSuperName, SuperName, "长城IP超市"},
        {"Base_Fee", SetBase_Fee, Base_Fee, "50"},
        {"SkinFile", SetSkinFile, SkinFile, "/opt/k4200/bin/skin/blue.qss"},
        {"IsCountClickNum", [on](auto& s) { return SetIsCountClickNum(on(s)); },
         [] { return Text(IsCountClickNum()); }, "on"},
        {"SMTPServer", SetSMTPServer, SMTPServer, "mail.example.com"},
        {"FromEmail", SetFromEmail, FromEmail, "shop@example.com"},
        {"OutputPath", SetOutputPath, OutputPath, "/home/shop/tickets.xlsx"},
        {"LoginUser", SetLoginUser, LoginUser, "cashier1"},
        {"AutoSavePwd", [on](auto& s) { return SetAutoSavePwd(on(s)); }, [] { return Text(AutoSavePwd()); },
         "on"},
        {"LoginPwd", SetLoginPwd, LoginPwd, "KabcDEF"},
        {"BroadcastIP", SetBroadcastIP, BroadcastIP, "127.0.0.255"},
        {"Port (download)", [i](auto& s) { return SetDownPort(i(s)); }, [n] { return n(DownPort()); },
         "4975"},
        {"DownSvrAddress", SetDownSvrAddress, DownSvrAddress, "10.0.0.9"},
        {"Debug", [i](auto& s) { return SetDebug(i(s)); }, [n] { return n(Debug()); }, "1"},
        {"Level", [i](auto& s) { return SetLevel(i(s)); }, [n] { return n(Level()); }, "0"},
        {"PrepaidGuard", [on](auto& s) { return SetPrepaidGuard(on(s)); },
         [] { return Text(PrepaidGuard()); }, "on"},
        {"PrepaidWarnMinutes", [i](auto& s) { return SetPrepaidWarnMinutes(i(s)); },
         [n] { return n(PrepaidWarnMinutes()); }, "3"},
        {"DataBase", SetDataBase, DataBase, "ipdb2"},
        {"Host", SetHost, Host, "db.local"},
        {"UserName", SetUserName, UserName, "k4200"},
        {"Password", SetPassword, Password, "QxyzUVW"},
        {"Port", [i](auto& s) { return SetPort(i(s)); }, [n] { return n(Port()); }, "3307"},
        {"Unix_Socket", SetUnix_Socket, Unix_Socket, "/opt/k4200/mysql/mysqld.sock"},
        {"Client_Flag", [i](auto& s) { return SetClient_Flag(i(s)); }, [n] { return n(Client_Flag()); }, "2"},
        {"DBLoginOn", [on](auto& s) { return SetDBLoginOn(on(s)); }, [] { return Text(DBLoginOn()); }, "off"},
        {"DBBackupPath", SetDBBackupPath, DBBackupPath, "/srv/backup/"},
        {"DBBackupCycle", [i](auto& s) { return SetDBBackupCycle(i(s)); }, [n] { return n(DBBackupCycle()); },
         "5"},
        {"DBBackupTimeLong", [i](auto& s) { return SetDBBackupTimeLong(i(s)); },
         [n] { return n(DBBackupTimeLong()); }, "3"},
        {"DBBackupPreFileIndex", [i](auto& s) { return SetDBBackupPreFileIndex(i(s)); },
         [n] { return n(DBBackupPreFileIndex()); }, "4"},
        {"DBBackupPreTime", SetDBBackupPreTime, DBBackupPreTime, "2024-03-01 02:00:00"},
        {"DBClearTimeLong", [i](auto& s) { return SetDBClearTimeLong(i(s)); },
         [n] { return n(DBClearTimeLong()); }, "30"},
        {"DBClearPreTime", SetDBClearPreTime, DBClearPreTime, "2024-03-02 03:00:00"},
        {"DBService", SetDBService, DBService, "mysql"},
    };
}

TEST_F(SettingsTest, EveryWriterStoresWhatItsReaderReads) {
    // Main-key writers fail until that key exists, so the keys are created first.
    ASSERT_TRUE(settings::SetDataBase("ipdb"));  // creates both keys
    std::vector<RoundTrip> trips = RoundTrips();
    // All writes come before all reads, so a writer that lands on another value's name shows up as
    // a wrong read.
    for (const RoundTrip& t : trips) EXPECT_TRUE(t.write(t.stored)) << t.value;
    for (const RoundTrip& t : trips) EXPECT_EQ(t.read(), t.stored) << t.value;
    // Values of the same name in the two keys stay apart.
    EXPECT_EQ(settings::Port(), 3307);
    EXPECT_EQ(settings::DownPort(), 4975);
    // The download service's "Version" is the program's "VerSion" under another spelling.
    ASSERT_TRUE(settings::SetFetchVersion("01.00.09"));
    EXPECT_EQ(settings::VerSion(), "01.00.09");
    EXPECT_EQ(settings::FetchVersion(), "01.00.09");
}

TEST_F(SettingsTest, MainKeyWritersNeedTheKeyWhileDatabaseAndLoginWritersCreateIt) {
    // Main-key writers fail while that key is missing; SetLoginUser creates it, and after that
    // they succeed.
    EXPECT_FALSE(settings::SetSuperName("shop"));
    EXPECT_FALSE(settings::SetAutoLock(true));
    EXPECT_TRUE(settings::SetLoginUser("cashier1"));  // creates the main key
    EXPECT_TRUE(settings::SetSuperName("shop"));
    EXPECT_EQ(settings::SuperName(), "shop");

    EXPECT_TRUE(settings::SetDBLoginOn(false));
    EXPECT_FALSE(settings::DBLoginOn());
}

TEST_F(SettingsTest, FlagsReadAsTheirReadersCompare) {
    ASSERT_TRUE(settings::SetDataBase("ipdb"));
    struct Case {
        // The stored value is written raw, bypassing its typed writer.
        const settings::TextValue& value;
        std::function<bool()> read;
        std::string stored;
        bool on;
    };
    // AutoLock, SysDateTime and AutoSavePwd are on for anything but "0", even empty text.
    // DBLoginOn is on only for "1". IsCountClickNum is on only for "true", compared with case.
    const Case cases[] = {
        // "anything but 0" switches
        {settings::values::AutoLock, settings::AutoLock, "1", true},
        {settings::values::AutoLock, settings::AutoLock, "true", true},
        {settings::values::AutoLock, settings::AutoLock, "0", false},
        {settings::values::SysDateTime, settings::SysDateTime, "", true},
        {settings::values::AutoSavePwd, settings::AutoSavePwd, "0", false},
        // only "1" means the last run did not end in order
        {settings::values::DBLoginOn, settings::DBLoginOn, "1", true},
        {settings::values::DBLoginOn, settings::DBLoginOn, "2", false},
        // only "true" counts clicks
        {settings::values::IsCountClickNum, settings::IsCountClickNum, "true", true},
        {settings::values::IsCountClickNum, settings::IsCountClickNum, "TRUE", false},
    };
    for (const Case& c : cases) {
        // settings::Set stores the exact text, so what is checked is the reader's own parsing.
        ASSERT_TRUE(settings::Set(c.value, c.stored));
        EXPECT_EQ(c.read(), c.on) << c.value.name << " = \"" << c.stored << "\"";
    }
}

TEST_F(SettingsTest, AWarningTimeOutsideAnHourGivesTheDefault) {
    ASSERT_TRUE(settings::SetDataBase("ipdb"));
    // 0 and 60 are kept as stored, while -1 and 61 read as the default of 1.
    const std::pair<int, int> cases[] = {{0, 0}, {60, 60}, {61, 1}, {-1, 1}};
    for (const auto& [stored, read] : cases) {
        ASSERT_TRUE(settings::Set(settings::values::PrepaidWarnMinutes, stored));
        EXPECT_EQ(settings::PrepaidWarnMinutes(), read) << stored;
    }
}

TEST_F(SettingsTest, TheBackupFolderShownEndsInASeparator) {
    // With nothing stored, the default relative folder is shown under the instance root.
    EXPECT_EQ(settings::DBBackupPathShown(), InstanceRoot() + "/Backup/");
    // A path without a trailing separator gets "/" added; one already ending in "/" or "\" is
    // shown as stored.
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/backup", "/srv/backup/"},
        {"/srv/backup/", "/srv/backup/"},
        {"..\\backup\\", "..\\backup\\"},
    };
    for (const auto& [stored, shown] : cases) {
        ASSERT_TRUE(settings::SetDBBackupPath(stored));
        EXPECT_EQ(settings::DBBackupPathShown(), shown);
    }
}

TEST_F(SettingsTest, TheDatabaseValuesAreReadInOneGo) {
    ASSERT_TRUE(settings::SetDataBase("ipdb2"));
    ASSERT_TRUE(settings::SetHost("db.local"));
    ASSERT_TRUE(settings::SetUserName("k4200"));
    ASSERT_TRUE(settings::SetPassword("QxyzUVW"));
    ASSERT_TRUE(settings::SetPort(3307));
    ASSERT_TRUE(settings::SetUnix_Socket("/run/x.sock"));
    ASSERT_TRUE(settings::SetClient_Flag(2));
    // ReadDbValues returns all the database key's values at once, together with whether the key
    // opened.
    settings::DbValues db = settings::ReadDbValues();
    EXPECT_TRUE(db.opened);
    EXPECT_EQ(db.dataBase, "ipdb2");
    EXPECT_EQ(db.host, "db.local");
    EXPECT_EQ(db.userName, "k4200");
    EXPECT_EQ(db.password, "QxyzUVW");
    EXPECT_EQ(db.port, 3307);
    EXPECT_EQ(db.unixSocket, "/run/x.sock");
    EXPECT_EQ(db.clientFlag, 2);
}

}  // namespace
