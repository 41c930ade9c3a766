/*
 * Tests CSysParams against a settings store that K4200_REGISTRY redirects into a temporary folder.
 * Each test saves values, then checks both what Load returns and what the settings functions read.
 * The rate is typed in yuan and stored in fen. A refused rate must leave every file of the store
 * unchanged, byte for byte, which the fixture checks by comparing snapshots of all its files.
 */
#include "shell/csysparams.h"

#include "common/cconfig.h"
#include "common/settings.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

class SysParams : public ::testing::Test {
protected:
    // Overwriting the variable points each test at its own empty store. Both keys are opened with
    // the create flag before any save, and the test stops unless Open returns 1 for each.
    void SetUp() override {
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        CConfig main;
        ASSERT_EQ(main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        main.Close();
        CConfig db;
        ASSERT_EQ(db.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
    }

    // Every file of the store with its bytes.
    std::map<std::string, std::string> Store() const {
        // Keys are full paths, so comparing two snapshots catches a changed byte, an added file
        // and a removed file alike.
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "registry"))
            if (entry.is_regular_file()) files[entry.path()] = testsupport::ReadFile(entry.path());
        return files;
    }

    testsupport::TempDir dir_;
};

TEST_F(SysParams, TheRateIsShownInYuanAndStoredInFen) {
    ASSERT_TRUE(settings::SetBase_Fee("30"));
    // A stored 30 fen is shown as 30 / 100 with two decimals, "0.30".
    EXPECT_EQ(CSysParams::Load().rate, "0.30");
    const std::pair<const char*, const char*> cases[] = {
        {"0.5", "50"}, {"0.29", "29"}, {"1.15", "115"}, {" 2 ", "200"}, {"0", "0"}, {"9999.99", "999999"}};
    for (const auto& [typed, stored] : cases) {
        CSysParams::Values values = CSysParams::Load();
        values.rate = typed;
        EXPECT_EQ(CSysParams::Save(values), CSysParams::Result::kSaved) << typed;
        EXPECT_EQ(settings::Base_Fee(), stored) << typed;
    }
}

TEST_F(SysParams, ARefusedRateLeavesEveryValueAsItWas) {
    CSysParams::Values values = CSysParams::Load();
    values.rate = "0.30";
    values.shopName = "Old";
    ASSERT_EQ(CSysParams::Save(values), CSysParams::Result::kSaved);
    // The snapshot is taken after a good save, so every refused case is compared with a store
    // whose rate and shop name are known.
    const auto before = Store();
    const std::pair<const char*, CSysParams::Result> cases[] = {
        {"abc", CSysParams::Result::kBadRate},   {"1.2.3", CSysParams::Result::kBadRate},
        {"-1", CSysParams::Result::kBadRate},    {"0.001", CSysParams::Result::kBadRate},
        {"1e3", CSysParams::Result::kBadRate},   {"10000", CSysParams::Result::kBadRate},
        {"", CSysParams::Result::kEmptyRate},    {"   ", CSysParams::Result::kEmptyRate},
    };
    for (const auto& [typed, result] : cases) {
        values.rate = typed;
        // The other fields change as well, so a save that wrote any of them before checking the
        // rate would show up in the store.
        values.shopName = "New shop";
        values.autoLock = true;
        values.backupPath = "/srv/backup/";
        EXPECT_EQ(CSysParams::Save(values), result) << typed;
        EXPECT_EQ(Store(), before) << typed << ": nothing may be written";
    }
}

TEST_F(SysParams, EveryValueIsWrittenAndReadBack) {
    const std::string shown = CSysParams::Load().backupPath;
    // With nothing saved yet, the folder shown is the default one and ends in a slash.
    EXPECT_EQ(shown, CSysParams::DefaultBackupPath());
    EXPECT_EQ(shown.back(), '/');

    CSysParams::Values values;
    // The shop name is stored trimmed, and a backup path saved without a trailing slash reads back
    // with one.
    values.shopName = "  东门IP超市 ";
    values.backupPath = "/srv/k4200/backup";
    values.rate = "0.45";
    values.autoLock = true;
    values.pcClock = true;
    ASSERT_EQ(CSysParams::Save(values), CSysParams::Result::kSaved);
    const CSysParams::Values read = CSysParams::Load();
    EXPECT_EQ(read.shopName, "东门IP超市");
    EXPECT_EQ(read.backupPath, "/srv/k4200/backup/");
    EXPECT_EQ(read.rate, "0.45");
    EXPECT_TRUE(read.autoLock);
    EXPECT_TRUE(read.pcClock);
    // The settings functions read the same store, so they agree with the values the dialog saved.
    EXPECT_TRUE(settings::AutoLock());
    EXPECT_TRUE(settings::SysDateTime());

    // The folder shown when none was chosen writes nothing: the stored one stays.
    values.backupPath = settings::kDBBackupPathAsShown;
    values.autoLock = false;
    ASSERT_EQ(CSysParams::Save(values), CSysParams::Result::kSaved);
    EXPECT_EQ(CSysParams::Load().backupPath, "/srv/k4200/backup/");
    // AutoLock turning false shows that the save itself went through; only the backup path was
    // left as stored.
    EXPECT_FALSE(settings::AutoLock());
}

}  // namespace
