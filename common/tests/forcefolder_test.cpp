/*
 * Checks that ForceFolder creates every missing folder on a path, tolerating doubled and trailing
 * slashes, and returns 1 for an existing folder.
 */
#include "common/forcefolder.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(ForceFolder, CreatesEveryMissingFolderAndAcceptsExistingOnes) {
    testsupport::TempDir dir;
    EXPECT_EQ(ForceFolder((dir / "a/b//c").c_str()), 1);
    EXPECT_TRUE(IsFolder(dir / "a/b/c"));
    EXPECT_EQ(ForceFolder((dir / "a/b/c/").c_str()), 1);
    EXPECT_EQ(ForceFolder(dir.Path().c_str()), 1);
}

TEST(ForceFolder, AFileInTheWayFails) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "file", "x");
    // A plain file where a folder is needed, or an empty path, gives 0.
    EXPECT_EQ(ForceFolder((dir / "file/sub").c_str()), 0);
    EXPECT_EQ(ForceFolder(""), 0);
}

}  // namespace
