/*
 * Gives each test a private settings store. SetUp points K4200_REGISTRY at a folder inside the
 * test's temporary directory, so CConfig and settings calls land there. Helpers create the main
 * and database keys and fill the database key for a test server. They also read single values back
 * with marker defaults and snapshot every store file for before-and-after comparison.
 */
#pragma once

#include "common/cconfig.h"
#include "common/settings.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

// A settings store of the test's own.
class DesksetStoreTest : public ::testing::Test {
protected:
    // The third argument 1 overwrites any inherited value, so a test never reaches another store.
    void SetUp() override { setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1); }

    void MakeKeys() {
        CConfig main;
        ASSERT_EQ(main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
        main.Close();
        CConfig db;
        // Each key is opened with flag 1, the same flag the tests use before writing values.
        ASSERT_EQ(db.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
    }

    // Keys that point at a test server's database, reached over its socket.
    void MakeKeysFor(const std::string& user, const std::string& socket, const std::string& database) {
        MakeKeys();
        ASSERT_TRUE(settings::SetUserName(user));
        ASSERT_TRUE(settings::SetUnix_Socket(socket));
        ASSERT_TRUE(settings::SetDataBase(database));
    }

    std::string DbValue(const std::string& name) {
        CConfig db;
        if (db.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 0) != 1) return "<no key>";
        return db.ReadString(name, "<none>");
    }

    int DbNumber(const std::string& name) {
        CConfig db;
        // -1 stands for a missing key or value; tests read it as "never written".
        if (db.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 0) != 1) return -1;
        return db.ReadInt(name, -1);
    }

    // Every file of the store with its bytes.
    std::map<std::string, std::string> Store() const {
        std::map<std::string, std::string> files;
        // No folder means nothing was written yet, so the snapshot is an empty map.
        if (!std::filesystem::exists(dir_ / "registry")) return files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "registry"))
            if (entry.is_regular_file()) files[entry.path()] = testsupport::ReadFile(entry.path());
        return files;
    }

    testsupport::TempDir dir_;
};
