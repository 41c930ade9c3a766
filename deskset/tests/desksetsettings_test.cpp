/*
 * Tests CDesksetSettings against a settings store in a temporary folder that DesksetStoreTest sets
 * up. They cover the defaults from an empty store, keeping or refusing a password on save, keeping
 * every value when the stored password is unreadable, and the checks on the backup numbers. The
 * connection test and the restore run against a test database server. Refusals are proved by
 * comparing snapshots of every store file taken before and after.
 */
#include "deskset/cdesksetsettings.h"

#include "common/scrambler.h"
#include "deskset/tests/desksettestsupport.h"
#include "testsupport/dbtestsupport.h"

#include <sys/stat.h>

namespace {

class DesksetSettings : public DesksetStoreTest {};

TEST_F(DesksetSettings, AnEmptyStoreGivesTheDefaultsAndASaveMakesAPrivateKey) {
    const DesksetValues values = CDesksetSettings::Load();
    EXPECT_FALSE(values.dbKeyFound);
    EXPECT_EQ(values.user, "root");
    EXPECT_EQ(values.database, "ipdb");
    EXPECT_FALSE(values.hasPassword);
    EXPECT_EQ(values.host, "localhost");
    EXPECT_EQ(values.port, 3306);
    EXPECT_EQ(values.socketIP, "0.0.0.0");
    // Load adds the trailing separator even when no key exists.
    EXPECT_EQ(values.backupPath.back(), '/');

    EXPECT_EQ(CDesksetSettings::SaveDatabase(values, "s3cret"), "");
    EXPECT_EQ(DbValue("UserName"), "root");
    EXPECT_EQ(DbValue("Host"), "localhost");
    EXPECT_EQ(DbNumber("Port"), 3306);
    // The stored form must differ from the clear text, and StoredPassword must turn it back.
    EXPECT_NE(DbValue("Password"), "s3cret") << "kept scrambled";
    EXPECT_EQ(CDesksetSettings::StoredPassword(), "s3cret");
    for (const auto& [file, bytes] : Store()) {
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // Every file the save created must have mode 0600: readable and writable by its owner
        // only.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
}

TEST_F(DesksetSettings, AnEmptyPasswordKeepsTheStoredOneAndAnOverlongOneIsRefused) {
    MakeKeys();
    DesksetValues values = CDesksetSettings::Load();
    ASSERT_EQ(CDesksetSettings::SaveDatabase(values, "first"), "");
    values = CDesksetSettings::Load();
    EXPECT_TRUE(values.hasPassword);
    values.user = "shop";
    // An empty password saves the other values and leaves the stored password as it was.
    EXPECT_EQ(CDesksetSettings::SaveDatabase(values, ""), "");
    EXPECT_EQ(CDesksetSettings::StoredPassword(), "first");
    EXPECT_EQ(DbValue("UserName"), "shop");

    const auto before = Store();
    // One character over kMaxPlain is refused with the store unchanged byte for byte; exactly
    // kMaxPlain is accepted and round-trips.
    EXPECT_EQ(CDesksetSettings::SaveDatabase(values, std::string(scrambler::kMaxPlain + 1, 'x')),
              CDesksetSettings::kPasswordTooLongText);
    EXPECT_EQ(Store(), before);
    EXPECT_EQ(CDesksetSettings::SaveDatabase(values, std::string(scrambler::kMaxPlain, 'x')), "");
    EXPECT_EQ(CDesksetSettings::StoredPassword(), std::string(scrambler::kMaxPlain, 'x'));
}

TEST_F(DesksetSettings, AnUnreadablePasswordLeavesTheOtherValuesReadAndKept) {
    MakeKeys();
    CConfig db;
    ASSERT_EQ(db.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
    // This value cannot be unscrambled; Load must still read the values written after it.
    ASSERT_EQ(db.WriteString("Password", "!!not scrambled!!"), 1);
    ASSERT_EQ(db.WriteString("Host", "db.shop"), 1);
    ASSERT_EQ(db.WriteInt("Port", 3307), 1);
    ASSERT_EQ(db.WriteString("Unix_Socket", "/run/db.sock"), 1);
    ASSERT_EQ(db.WriteInt("Client_Flag", 2), 1);
    db.Close();
    DesksetValues values = CDesksetSettings::Load();
    EXPECT_TRUE(values.passwordUnreadable);
    EXPECT_EQ(values.host, "db.shop");
    EXPECT_EQ(values.port, 3307);
    ASSERT_EQ(CDesksetSettings::SaveDatabase(values, ""), "");
    EXPECT_EQ(DbValue("Host"), "db.shop");
    EXPECT_EQ(DbNumber("Port"), 3307);
    EXPECT_EQ(DbValue("Unix_Socket"), "/run/db.sock");
    EXPECT_EQ(DbNumber("Client_Flag"), 2);
    // Saving with an empty password leaves the unreadable entry exactly as written.
    EXPECT_EQ(DbValue("Password"), "!!not scrambled!!");
}

TEST_F(DesksetSettings, BackupValuesBelowOneAreRefused) {
    MakeKeys();
    struct Case {
        const char* interval;
        const char* cycle;
        const char* keep;
        bool saved;
    };
    // There is one case for each refusal of PositiveNumber (empty, zero, negative, a non-digit),
    // and only the last case is saved.
    const Case cases[] = {
        {"", "7", "90", false}, {"0", "7", "90", false}, {"1", "0", "90", false}, {"1", "7", "-3", false},
        {"1", "7", "x", false}, {"2", "7", "30", true},
    };
    for (const Case& c : cases) {
        const auto before = Store();
        const std::string message = CDesksetSettings::SaveBackup("/srv/backup/", c.interval, c.cycle, c.keep);
        EXPECT_EQ(message.empty(), c.saved) << c.interval << "," << c.cycle << "," << c.keep;
        if (!c.saved) {
            EXPECT_EQ(Store(), before);
        }
    }
    // The store holds the values of the final, accepted case.
    EXPECT_EQ(DbNumber("DBBackupTimeLong"), 2);
    EXPECT_EQ(DbNumber("DBClearTimeLong"), 30);
    EXPECT_EQ(DbValue("DBBackupPath"), "/srv/backup/");
}

TEST_F(DesksetSettings, TheConnectionTestUsesTheTypedOrTheStoredPassword) {
    storetest::TestDatabase db;
    const database_param param = db.Param();
    DesksetValues values;
    values.database = db.Name();
    values.user = param.user;
    values.socket = param.unix_socket;
    // An empty typed password falls back to the stored one; naming a database the server lacks
    // makes the connection fail.
    EXPECT_TRUE(CDesksetSettings::TestConnection(values, ""));
    values.database = "no_such_database";
    EXPECT_FALSE(CDesksetSettings::TestConnection(values, ""));
}

}  // namespace

namespace {

TEST_F(DesksetSettings, ARestoreRunsTheFileInTheNamedDatabaseAndNothingElse) {
    storetest::TestDatabase db;
    const database_param param = db.Param();
    MakeKeysFor(param.user, param.unix_socket, db.Name());
    // Each file gets a dump's opening and closing comment lines, so bad.bak fails on its statement
    // rather than being refused as no backup.
    const auto dump = [](const std::string& statements) {
        return "-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB\n--\n" + statements +
               "-- Dump completed on 2026-12-01  2:00:00\n";
    };
    testsupport::WriteFile(dir_ / "good.bak", dump("create table restored (a int);\ninsert into restored values (7);\n"));
    testsupport::WriteFile(dir_ / "bad.bak", dump("insert into nowhere values (1);\n"));
    EXPECT_TRUE(CDesksetSettings::Restore(dir_ / "good.bak", db.Name()).Restored());
    EXPECT_EQ(db.Scalar("select a from restored"), "7");
    EXPECT_EQ(CDesksetSettings::Restore(dir_ / "bad.bak", db.Name()).result, RestoreOutcome::Result::Failed);
    const std::string marker = dir_ / "touched";
    // A database name carrying shell text must fail, and the marker file must not appear, because
    // the restore runs the client without a shell.
    EXPECT_FALSE(CDesksetSettings::Restore(dir_ / "good.bak", "x'; touch " + marker + " #").Restored());
    EXPECT_FALSE(testsupport::FileExists(marker));
    // A wrong stored login must make the restore fail rather than report success.
    ASSERT_TRUE(settings::SetPassword(ScramblePassword("wrong")));
    ASSERT_TRUE(settings::SetUserName("nobody_here"));
    EXPECT_FALSE(CDesksetSettings::Restore(dir_ / "good.bak", db.Name()).Restored()) << "a wrong login is a failure";
}

}  // namespace
