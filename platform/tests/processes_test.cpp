/*
 * Tests SpawnProgram, WaitProgram, ProcessNamed and FindOnPath with small shell scripts written
 * into a temporary folder. Script writes a /bin/sh body and makes it executable; the tests spawn
 * it, watch /proc for its name, then wait for it or kill it.
 */
#include "platform/processes.h"

#include "testsupport/testsupport.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
    std::string path = dir / name;
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

TEST(SpawnProgram, PassesEveryArgumentAsItIsAndOpensTheChosenInput) {
    TempDir dir;
    std::string out = dir / "out";
    // The script prints each argument in brackets to $OUT, appends its standard input and exits
    // with 3; OUT reaches it through the inherited environment.
    std::string program = Script(
        dir, "echo-args", "for a in \"$@\"; do echo \"[$a]\"; done > \"$OUT\"\ncat >> \"$OUT\"\nexit 3\n");
    WriteFile(dir / "input", "from stdin\n");
    setenv("OUT", out.c_str(), 1);
    SpawnOptions options;
    options.stdinFile = dir / "input";
    pid_t pid = 0;
    // Spaces, "$(id)", ";" and an empty string arrive unchanged because no shell parses the
    // arguments.
    ASSERT_EQ(SpawnProgram(program, {"a b", "$(id)", "; rm -rf x", ""}, options, &pid), 0);
    int status = 0;
    ASSERT_EQ(WaitProgram(pid, &status), 0);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(ReadFile(out), "[a b]\n[$(id)]\n[; rm -rf x]\n[]\nfrom stdin\n");
}

TEST(SpawnProgram, AProgramThatIsNotThereFailsWithENOENT) {
    TempDir dir;
    pid_t pid = 0;
    // A missing path, a bare name not on PATH and an empty name all give ENOENT.
    EXPECT_EQ(SpawnProgram(dir / "missing", {}, SpawnOptions(), &pid), ENOENT);
    EXPECT_EQ(SpawnProgram("k4200-no-such-program", {}, SpawnOptions(), &pid), ENOENT);
    EXPECT_EQ(SpawnProgram("", {}, SpawnOptions(), &pid), ENOENT);
}

TEST(ProcessNamed, FindsRunningProgramsByTheirNamesButNotZombies) {
    TempDir dir;
    // Sixteen characters: one more than the kernel keeps in comm, so the name cut to fifteen
    // (which equals the truncated comm) must not be taken for it.
    char digits[8];
    // Four digits of the test's pid bring the name to 16 characters, since "k4200-probe-" has 12.
    std::snprintf(digits, sizeof(digits), "%04d", static_cast<int>(getpid() % 10000));
    std::string name = std::string("k4200-probe-") + digits;
    std::string program = Script(dir, name, "while :; do sleep 0.1; done\n");
    EXPECT_FALSE(ProcessNamed(name));
    pid_t pid = 0;
    ASSERT_EQ(SpawnProgram(program, {}, SpawnOptions(), &pid), 0);
    // Generous waits: a loaded machine may take seconds to start or end a shell.
    bool seen = false;
    // Up to 500 polls 20 ms apart, about ten seconds.
    for (int i = 0; i < 500 && !seen; ++i) {
        seen = ProcessNamed(name);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(seen);
    // The 15-character prefix equals the cut comm but does not match: comm counts alone only for
    // shorter names or when exe and argv0 are empty.
    EXPECT_FALSE(ProcessNamed(name.substr(0, name.size() - 1)));  // exact names only
    kill(pid, SIGTERM);
    // Not reaped yet: a zombie does not count as running.
    for (int i = 0; i < 500 && ProcessNamed(name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ProcessNamed(name));
    int status = 0;
    EXPECT_EQ(WaitProgram(pid, &status), 0);
    // A child ended by SIGTERM reports -1.
    EXPECT_EQ(status, -1);
}

TEST(FindOnPath, LooksThroughEveryFolderOfPath) {
    TempDir dir;
    Script(dir, "k4200-tool", "exit 0\n");
    std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", ("/nonexistent:" + dir.Path()).c_str(), 1);
    EXPECT_EQ(FindOnPath("k4200-tool"), dir / "k4200-tool");
    EXPECT_EQ(FindOnPath("k4200-other"), "");
    setenv("PATH", saved.c_str(), 1);
}

}  // namespace
