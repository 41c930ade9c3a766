// The lock manager opened from the main window's menu, over the real port monitor core and link
// library, with a stand-in box in a private network namespace: the booth it locks is locked on
// its box.
#include "shell/ui/tests/shelltestsupport.h"

#include "common/settings.h"
#include "link/agentsettings.h"
#include "link/cagent.h"
#include "monitor/cportmonitorbinding.h"
#include "monitor/ui/tfrmport.h"
#include "testsupport/childprocess.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>

#include <chrono>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 20000ms;

// Runs the event loop, as the main window's timers need it, until done or the wait passed.
bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < kWait.count()) QTest::qWait(10);
    return done();
}

class LockManagerLink : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        const database_param param = db_.Param();
        ASSERT_TRUE(settings::SetDataBase(param.database));
        ASSERT_TRUE(settings::SetUnix_Socket(param.unix_socket));
        ASSERT_TRUE(settings::SetUserName(param.user));
        ASSERT_TRUE(settings::SetSocketIP("127.0.0.1"));
        ASSERT_TRUE(settings::SetBroadcastIP("127.255.255.255"));
        std::filesystem::create_directories(dir_ / "data");
        makeMonitor_ = [this, param](CMonitorView& view) -> std::unique_ptr<IPortMonitor> {
            AgentOptions options;
            options.settings = ReadAgentSettings;
            options.libraryPath = PORTWIRE_LIBRARY;
            options.journalPath = dir_ / "tickets.journal";
            options.tariffFolder = dir_ / "data/";
            options.batchPause = 1ms;
            return std::make_unique<CPortMonitorBinding>(view, param, options);
        };
    }
};

TEST_F(LockManagerLink, TheSelectedBoothLockedFromTheMenuIsLockedOnItsBox) {
    ChildProcess box(EIABOX_PROGRAM, {"BOX-A,127.0.0.2,8"});
    ASSERT_TRUE(box.WaitLine("BOX-A ! ready", kWait)) << box.Output();
    LogIn("ipdb", "ipdb-pw");
    TFrmPortMgr& ports = *window_->PortMgr();
    TFrmPort* tile = ports.TileOf(2);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        return ports.Monitor().IsOnline("BOX-A") && tile->Tile().State().state == 2;
    })) << "the box linked and reported its ports\n"
        << box.Output();
    EXPECT_EQ(tile->Tile().State().lock, '1');

    MessageRecorder messages;
    QTest::mouseClick(Control<QLabel>(*tile, "imgPort"), Qt::LeftButton);
    const std::size_t from = box.Lines();
    WhenModal([](QWidget* dialog) {
        auto* operations = Control<QComboBox>(*dialog, "cbOperType");
        operations->setCurrentIndex(operations->findText("闭锁"));
        QTest::mouseClick(Control<QPushButton>(*dialog, "bsSkinBtnOK"), Qt::LeftButton);
        // A dialog left open would hold the test: it goes either way.
        if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
    });
    window_->Action("mnuPortMgr")->trigger();

    ASSERT_TRUE(box.WaitLine("BOX-A > lock-answer port=1 result=0", kWait, from)) << box.Output();
    std::vector<std::string> commands;
    for (const std::string& line : box.LinesWith("lock port=", from))
        commands.push_back(line.substr(line.find("BOX-")));
    EXPECT_EQ(commands, (std::vector<std::string>{"BOX-A < lock port=1"})) << "that booth only";

    // The box's next report shows the booth locked on its tile.
    box.Send("status BOX-A");
    EXPECT_TRUE(PumpUntil([&] { return tile->Tile().State().lock == '2'; })) << box.Output();
    EXPECT_EQ(window_->PortMgr()->TileOf(1)->Tile().State().lock, '1');
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
