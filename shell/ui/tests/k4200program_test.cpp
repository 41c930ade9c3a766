// The program itself: one running counter per instance.
#include "shell/ui/tests/shelltestsupport.h"

#include "common/settings.h"
#include "testsupport/childprocess.h"

#include <chrono>
#include <csignal>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

// The fixture points the program's settings at the test database, runs Qt offscreen, and starts
// the copied program with no arguments.
class K4200Program : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const database_param param = db_.Param();
        ASSERT_TRUE(settings::SetDataBase(param.database));
        ASSERT_TRUE(settings::SetUnix_Socket(param.unix_socket));
        ASSERT_TRUE(settings::SetUserName(param.user));
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The program's trace goes beside a copy of it, not beside the build.
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::copy_file(K4200_PROGRAM, dir_ / "bin/K4200");
    }

    std::unique_ptr<ChildProcess> Start() {
        return std::make_unique<ChildProcess>(dir_ / "bin/K4200", std::vector<std::string>{});
    }
};

TEST_F(K4200Program, ASecondStartEndsAtOnceAndAKilledFirstBlocksNothing) {
    auto first = Start();
    // The first start waits at its login window.
    ASSERT_FALSE(first->WaitExit(2000ms).has_value()) << first->Output();

    const auto started = std::chrono::steady_clock::now();
    auto second = Start();
    // The second start must exit with 0 within 2 s while the first runs.
    EXPECT_EQ(second->WaitExit(5000ms), std::optional<int>(0)) << second->Output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    // SIGKILL gives the first instance no chance to tidy up, so the third start shows that nothing
    // it left behind keeps a new counter from running.
    ASSERT_EQ(kill(first->Pid(), SIGKILL), 0);
    first->WaitExit(5000ms);
    auto third = Start();
    EXPECT_FALSE(third->WaitExit(2000ms).has_value()) << "the next start runs: " << third->Output();
    third->Stop();
}

}  // namespace
