/*
 * Tests the checks that decide which file names and version texts an update may use, and the
 * stager that keeps staged files out of sight until a commit moves them into place. Each stager
 * test builds a temporary folder, stages files through a CUpdateStager and then inspects the
 * folder on disk. After Commit, the old list is kept as update.bak and the named executable lands
 * in the program folder. When the stager is destroyed without Commit, nothing it staged remains.
 */
#include "fetch/client/cupdatestager.h"
#include "fetch/client/updatenames.h"
#include "testsupport/testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Masks with 07777 to keep only the permission, set-id and sticky bits, so results compare
// directly with octal modes such as 0644.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Lists only the names directly inside folder, not recursively, and sorts them so comparisons do
// not depend on the order the directory is read in; leftover staging files would show up here as
// extra names.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UpdateNames, OnlyOnePlainComponentThatIsNotTheServicesOwnIsAFileName) {
    struct Case {
        std::string name;
        bool safe;
    };
    // Each case pairs a name with whether IsSafeFileName accepts it, with K4200fetch as the
    // service's own program: either kind of path separator, whole-name dot entries, control
    // characters, the names the service keeps for itself and the empty name are refused. v1.2..3
    // shows that two dots inside a name are fine. The limit is traced by 127 characters passing
    // and 128 failing.
    const Case cases[] = {
        {"K4200", true},
        {"a.txt", true},
        {"v1.2..3", true},
        {"..", false},
        {".", false},
        {"", false},
        {"../evil", false},
        {"/etc/passwd", false},
        {"sub/file", false},
        {"sub\\file", false},
        {"a\nb", false},
        {"a\tb", false},
        {"update.bak", false},
        {"update.ini", false},
        {"update.dat", false},
        {"update.ini.sig", false},
        {".k4200fetch.lock", false},
        {"K4200fetch", false},
        {std::string(128, 'a'), false},
        {std::string(127, 'a'), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(updatenames::IsSafeFileName(c.name, "K4200fetch"), c.safe) << c.name;
    // A plain dotted version passes; a line break, an empty text and 20 characters are each
    // refused.
    EXPECT_TRUE(updatenames::IsSafeVersion("01.00.10"));
    EXPECT_FALSE(updatenames::IsSafeVersion("01.00\n10"));
    EXPECT_FALSE(updatenames::IsSafeVersion(""));
    EXPECT_FALSE(updatenames::IsSafeVersion(std::string(20, '1')));
}

TEST(CUpdateStager, CommitMovesEveryFileInWholeWithUsableModes) {
    TempDir root;
    std::filesystem::create_directories(root / "update");
    std::filesystem::create_directories(root / "bin");
    WriteFile(root / "update/update.ini", "old list");
    {
        // The inner scope ends the stager's life before the checks, so anything its destructor
        // leaves behind would show up in Entries.
        CUpdateStager stager(root / "update");
        ASSERT_TRUE(stager.Ready());
        ASSERT_TRUE(stager.Stage("update.ini", Bytes("new list"), 0644));
        // UsableMode(0) gives 0644, so a file sent without a mode still arrives readable.
        ASSERT_TRUE(stager.Stage("a.txt", Bytes("first"), CUpdateStager::UsableMode(0)));
        // Staging a name again is accepted and the later content wins: a.txt ends up holding text,
        // not first.
        ASSERT_TRUE(stager.Stage("a.txt", Bytes("text"), CUpdateStager::UsableMode(0))) << "listed twice";
        ASSERT_TRUE(stager.Stage("tool", Bytes("#!/bin/sh\n"), CUpdateStager::UsableMode(0777)));
        // Staged content stays hidden until Commit, so a reader of the update folder never sees a
        // half-made set.
        EXPECT_FALSE(FileExists(root / "update/a.txt")) << "nothing shows before the commit";
        std::string error;
        // The first argument names the staged file that goes to the program folder, root/bin,
        // instead of the update folder; error receives the reason when Commit fails.
        ASSERT_TRUE(stager.Commit(std::string("tool"), root / "bin", &error)) << error;
    }
    // Commit keeps the previous list as update.bak before the new one takes its place.
    EXPECT_EQ(ReadFile(root / "update/update.bak"), "old list");
    EXPECT_EQ(ReadFile(root / "update/update.ini"), "new list");
    EXPECT_EQ(ReadFile(root / "update/a.txt"), "text");
    EXPECT_EQ(ModeOf(root / "update/a.txt"), 0644u);
    EXPECT_EQ(ReadFile(root / "bin/tool"), "#!/bin/sh\n");
    EXPECT_EQ(ModeOf(root / "bin/tool"), 0755u) << "executables stay executable, without write for others";
    // Exactly these three names: the tool has moved to bin and no staging temporaries remain.
    EXPECT_EQ(Entries(root / "update"), (std::vector<std::string>{"a.txt", "update.bak", "update.ini"}));
}

TEST(CUpdateStager, AnAbandonedTransferLeavesNothingBehind) {
    TempDir root;
    WriteFile(root / "keep.txt", "old");
    {
        // No Commit follows, so the stager's destructor must drop the staged file and leave the
        // old content in place.
        CUpdateStager stager(root.Path());
        ASSERT_TRUE(stager.Stage("keep.txt", Bytes("new"), 0));
    }
    EXPECT_EQ(Entries(root.Path()), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ReadFile(root / "keep.txt"), "old");
}

TEST(CUpdateStager, UsableModes) {
    // Traced: 0 (no mode) gives 0644; 0777 loses write for group and others and becomes 0755; 0400
    // gains owner write and becomes 0600; 04755 loses set-user-id; -1 is treated like no mode and
    // gives 0644.
    EXPECT_EQ(CUpdateStager::UsableMode(0), 0644u);
    EXPECT_EQ(CUpdateStager::UsableMode(0755), 0755u);
    EXPECT_EQ(CUpdateStager::UsableMode(0777), 0755u);
    EXPECT_EQ(CUpdateStager::UsableMode(0400), 0600u);
    EXPECT_EQ(CUpdateStager::UsableMode(04755), 0755u) << "no set-id bits from the server";
    EXPECT_EQ(CUpdateStager::UsableMode(-1), 0644u);
}

}  // namespace
