/*
 * Tests CConfig, a settings store that keeps each key as a folder under Store() with a "values"
 * file and a "values.lock" file. Each test starts from the StoreTest fixture and opens keys with
 * the create flag (third argument 1) to write, or without it (0) to read. Most tests reopen the
 * key, often through a second object, so that a result comes from the stored file rather than from
 * memory. The tests cover defaults, round trips, case-insensitive names, type and length limits,
 * root mapping, file modes, damaged lines, per-load snapshots, deletion, two writing processes and
 * a store that cannot be made.
 */
#include "common/cconfig.h"

#include "common/tests/storefixture.h"

#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Returns only the permission bits, or -1 when stat fails, so a missing path never matches an
// expected mode.
int ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

using CConfigTest = StoreTest;

// With no store yet, an open without create fails, each read returns the default given, and each
// write returns 0.
TEST_F(CConfigTest, WithoutAStoreOpeningFailsAndEveryReadGivesItsDefault) {
    CConfig config;
    EXPECT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 0), 0);
    EXPECT_FALSE(config.IsOpen());
    EXPECT_EQ(config.ReadString("SuperName", "XXXXIP超市"), "XXXXIP超市");
    EXPECT_EQ(config.ReadInt("Port", 3306), 3306);
    EXPECT_EQ(config.WriteString("SuperName", "x"), 0);
    EXPECT_EQ(config.WriteInt("Port", 1), 0);
    // Opening without create leaves no trace of the key behind.
    EXPECT_FALSE(FileExists(Store()));
}

TEST_F(CConfigTest, TextsAndNumbersComeBackAsWritten) {
    {
        CConfig config;
        ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
        struct Text {
            std::string name, text;
        };
        // The cases are: an empty text, multibyte text, line breaks, tabs, backslashes and a
        // literal "\n" that the file format must keep apart, and an embedded NUL built with an
        // explicit length of 3.
        const Text texts[] = {
            {"Empty", ""},
            {"DataBase", "ipdb"},
            {"SuperName", "长城IP超市"},
            {"Awkward", "two\nlines\twith\\backslash\r and a \\n that is not a line break"},
            {"Nul", std::string("a\0b", 3)},
        };
        for (const Text& t : texts) EXPECT_EQ(config.WriteString(t.name, t.text), 1) << t.name;
        // -1 and INT_MIN show that negative numbers round-trip.
        const std::pair<const char*, int> numbers[] = {
            {"Zero", 0}, {"Port", 3306}, {"All", -1}, {"Min", INT_MIN}};
        for (const auto& [name, number] : numbers) EXPECT_EQ(config.WriteInt(name, number), 1) << name;
    }
    // A second object, as another program would, reads what the first one stored.
    CConfig config;
    // A fresh object that opens without create can only see what was stored on disk.
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 0), 1);
    EXPECT_EQ(config.ReadString("Empty", "default"), "");
    EXPECT_EQ(config.ReadString("DataBase", ""), "ipdb");
    EXPECT_EQ(config.ReadString("SuperName", ""), "长城IP超市");
    EXPECT_EQ(config.ReadString("Awkward", ""),
              "two\nlines\twith\\backslash\r and a \\n that is not a line break");
    EXPECT_EQ(config.ReadString("Nul", ""), std::string("a\0b", 3));
    EXPECT_EQ(config.ReadInt("Zero", 7), 0);
    EXPECT_EQ(config.ReadInt("Port", 0), 3306);
    EXPECT_EQ(config.ReadInt("All", 0), -1);
    EXPECT_EQ(config.ReadInt("Min", 0), INT_MIN);
    EXPECT_EQ(config.ReadString("Missing", "default"), "default");
}

TEST_F(CConfigTest, ValueAndKeyNamesMatchWhateverTheirCase) {
    CConfig config;
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
    ASSERT_EQ(config.WriteString("NewVerSion", "03.00.09"), 1);
    EXPECT_EQ(config.ReadString("NewVersion", ""), "03.00.09");
    EXPECT_EQ(config.ReadString("NEWVERSION", ""), "03.00.09");
    // Writing under another spelling replaces the value and keeps its first spelling.
    ASSERT_EQ(config.WriteString("newversion", "03.00.10"), 1);
    // One entry proves that the differently cased write replaced the value instead of adding a
    // second one.
    std::vector<ConfigValue> values = config.EnumValues();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "NewVerSion");
    EXPECT_EQ(values[0].text, "03.00.10");

    // "%s\DB" names the database key too.
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
    ASSERT_EQ(config.WriteString("Host", "db.local"), 1);
    CConfig upper;
    // The main key path plus "\\DB" lands in the same folder as kK4200DbKey, and "host" finds
    // "Host".
    ASSERT_EQ(upper.Open(HKEY_LOCAL_MACHINE, std::string(kK4200MainKey) + "\\DB", 0), 1);
    EXPECT_EQ(upper.ReadString("host", ""), "db.local");
    EXPECT_EQ(upper.KeyFolder(), DbKeyFolder());
}

TEST_F(CConfigTest, AValueOfTheWrongTypeOrLongerThan1024BytesReadsAsItsDefault) {
    CConfig config;
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
    // A fresh key starts with a 1024-byte scratch buffer.
    EXPECT_EQ(config.BufferSize(), 1024u);
    ASSERT_EQ(config.WriteString("Base_Fee", "30"), 1);
    ASSERT_EQ(config.WriteInt("Port", 4965), 1);
    ASSERT_EQ(config.WriteString("Limit", std::string(1024, 'a')), 1);
    ASSERT_EQ(config.WriteString("TooLong", std::string(1025, 'b')), 1);
    // A number stored as text, and a number read as text, both give the default.
    EXPECT_EQ(config.ReadInt("Base_Fee", 99), 99);
    EXPECT_EQ(config.ReadString("Port", "none"), "none");
    // Exactly 1024 bytes fit the buffer; 1025 bytes do not, so that read gives its default.
    EXPECT_EQ(config.ReadString("Limit", ""), std::string(1024, 'a'));
    EXPECT_EQ(config.ReadString("TooLong", "default"), "default");
    // The scratch buffer follows the longest value when the key is opened.
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 0), 1);
    // The buffer is sized at open time, so only the reopen follows the 1025-byte value stored
    // above.
    EXPECT_EQ(config.BufferSize(), 1026u);
}

TEST_F(CConfigTest, OpenWithoutCreateAlwaysMeansTheMachineRoot) {
    CConfig config;
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1), 1);
    ASSERT_EQ(config.WriteString("SocketIP", "192.168.1.20"), 1);
    // Whatever root is passed, opening without create looks under HKEY_LOCAL_MACHINE.
    CConfig other;
    ASSERT_EQ(other.Open(HKEY_CURRENT_USER, kK4200MainKey, 0), 1);
    EXPECT_EQ(other.ReadString("SocketIP", ""), "192.168.1.20");
    // With create the root given is used.
    ASSERT_EQ(other.Open(HKEY_CURRENT_USER, kK4200MainKey, 1), 1);
    EXPECT_EQ(other.ReadString("SocketIP", "none"), "none");
    // The root name becomes the first folder under Store(), and each backslash-separated part of
    // the key becomes a folder below it.
    EXPECT_EQ(other.KeyFolder(), Store() + "/HKEY_CURRENT_USER/SOFTWARE/norvane/target/K4200");
    // Malformed key paths open nothing.
    EXPECT_EQ(other.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\..\\..\\etc", 1), 0);
    EXPECT_EQ(other.Open("HKEY_LOCAL_MACHINE\\X", "SOFTWARE", 1), 0);
}

TEST_F(CConfigTest, TheStoreIsPrivateToItsOwner) {
    CConfig config;
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
    ASSERT_EQ(config.WriteString("Password", "AbCdEf"), 1);
    // The store's folders are 0700, and the values file and its lock are 0600.
    EXPECT_EQ(ModeOf(Store()), 0700);
    EXPECT_EQ(ModeOf(MainKeyFolder()), 0700);
    EXPECT_EQ(ModeOf(DbKeyFolder()), 0700);
    EXPECT_EQ(ModeOf(DbKeyFolder() + "/values"), 0600);
    EXPECT_EQ(ModeOf(DbKeyFolder() + "/values.lock"), 0600);
}

TEST_F(CConfigTest, DamagedLinesCostOnlyTheirOwnValues) {
    CConfig config;
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
    // Each line is a type, a name and an escaped text, separated by tabs; '#' starts a comment.
    // The garbage line, the non-numeric dword, the dword out of int range, the "\q" escape and the
    // unknown "qword" type are each dropped alone.
    WriteFile(DbKeyFolder() + "/values",
              "# K4200 settings key\n"
              "sz\tDataBase\tipdb2\n"
              "garbage without tabs\n"
              "dword\tPort\tnot-a-number\n"
              "dword\tClient_Flag\t99999999999\n"
              "sz\tHost\tbad escape \\q\n"
              "qword\tBig\t1\n"
              "dword\tDBBackupCycle\t9\n"
              "sz\tUnix_Socket\t/tmp/x.sock");  // last line without its line break
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 0), 1);
    EXPECT_EQ(config.ReadString("DataBase", ""), "ipdb2");
    EXPECT_EQ(config.ReadInt("Port", 3306), 3306);
    EXPECT_EQ(config.ReadInt("Client_Flag", 0), 0);
    EXPECT_EQ(config.ReadString("Host", "default"), "default");
    EXPECT_EQ(config.ReadInt("DBBackupCycle", 7), 9);
    EXPECT_EQ(config.ReadString("Unix_Socket", ""), "/tmp/x.sock");
    // A write rewrites the file with the values that could be read.
    ASSERT_EQ(config.WriteInt("Port", 3307), 1);
    // The four values are DataBase, DBBackupCycle and Unix_Socket from the file, plus the
    // rewritten Port; the damaged lines are gone for good.
    EXPECT_EQ(config.EnumValues().size(), 4u);
    EXPECT_EQ(config.ReadString("DataBase", ""), "ipdb2");
    EXPECT_EQ(config.ReadInt("Port", 0), 3307);
}

// Values read through one open key belong to one version of it, whatever another program writes
// between the reads; the next open sees the new version.
TEST_F(CConfigTest, ReadsThroughAnOpenKeyComeFromOneLoad) {
    CConfig writer;
    ASSERT_EQ(writer.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
    ASSERT_EQ(writer.WriteString("Host", "old.host"), 1);
    ASSERT_EQ(writer.WriteString("UserName", "old-user"), 1);
    ASSERT_EQ(writer.WriteInt("Port", 3306), 1);

    CConfig reader;
    // The reader loads the key when it opens it, so the writer's later changes stay unseen until
    // that reader writes or reopens.
    ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 0), 1);
    EXPECT_EQ(reader.ReadString("Host", ""), "old.host");
    ASSERT_EQ(writer.WriteString("Host", "new.host"), 1);
    ASSERT_EQ(writer.WriteString("UserName", "new-user"), 1);
    ASSERT_EQ(writer.WriteInt("Port", 3307), 1);
    EXPECT_EQ(reader.ReadString("UserName", ""), "old-user");
    EXPECT_EQ(reader.ReadInt("Port", 0), 3306);
    EXPECT_EQ(reader.EnumValues().size(), 3u);

    // A write reads the key anew under its lock, so it keeps the other program's values and the
    // reads after it see them.
    ASSERT_EQ(reader.WriteString("Password", "x"), 1);
    EXPECT_EQ(reader.ReadString("UserName", ""), "new-user");
    ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 0), 1);
    EXPECT_EQ(reader.ReadString("Host", ""), "new.host");
    EXPECT_EQ(reader.ReadInt("Port", 0), 3307);
}

TEST_F(CConfigTest, DeleteRemovesOneValue) {
    CConfig config;
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 1);
    ASSERT_EQ(config.WriteString("Host", "h"), 1);
    ASSERT_EQ(config.WriteInt("Port", 1), 1);
    // Names match regardless of case; a second delete returns 0, and the other value survives.
    EXPECT_EQ(config.DeleteValue("HOST"), 1);
    EXPECT_EQ(config.DeleteValue("Host"), 0);
    EXPECT_EQ(config.ReadString("Host", "default"), "default");
    EXPECT_EQ(config.ReadInt("Port", 0), 1);
}

// Two programs (say the main program and the configuration tool) writing different values of one
// key at the same time must not lose each other's values.
TEST_F(CConfigTest, TwoProcessesWritingOneKeyAtOnceKeepEveryValue) {
    // Each child writes 150 distinct names and rewrites its own counter each time, so a lost
    // update would show as a missing name or an old counter.
    constexpr int kWrites = 150;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            CConfig config;
            // _exit keeps the child from running the parent's exit handlers; codes 10, 11 and 12
            // tell which step failed.
            if (config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1) != 1) _exit(10);
            for (int i = 0; i < kWrites; ++i) {
                std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
                if (config.WriteString(name, "value " + std::to_string(i)) != 1) _exit(11);
                if (config.WriteInt("Counter" + std::to_string(p), i) != 1) _exit(12);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    CConfig config;
    ASSERT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 0), 1);
    // 2 × 150 names plus 2 counters gives 302 values.
    EXPECT_EQ(config.EnumValues().size(), static_cast<std::size_t>(2 * kWrites + 2));
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kWrites; ++i) {
            std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(config.ReadString(name, "lost"), "value " + std::to_string(i)) << name;
        }
        // Each counter's last write was i = 149.
        EXPECT_EQ(config.ReadInt("Counter" + std::to_string(p), -1), kWrites - 1);
    }
}

TEST_F(CConfigTest, AStoreThatCannotBeCreatedFailsToOpen) {
    // A regular file at the store's path makes creating its folder impossible, so opening fails
    // and a later write returns 0.
    WriteFile(Store(), "a file where the store's folder should be");
    CConfig config;
    EXPECT_EQ(config.Open(HKEY_LOCAL_MACHINE, kK4200DbKey, 1), 0);
    EXPECT_EQ(config.WriteString("Host", "h"), 0);
}

}  // namespace
