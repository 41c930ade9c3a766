// The agent with the real link library, made and destroyed at the worst moments.
#include "common/cconfig.h"
#include "common/settings.h"
#include "link/agentsettings.h"
#include "link/cagent.h"
#include "link/ceiatable.h"
#include "link/ceventqueue.h"
#include "testsupport/dbtestsupport.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using storetest::TestDatabase;

namespace {

using namespace std::chrono_literals;

TEST(AgentLife, AnAgentDestroyedBeforeItsListenerEntersTheLoopEndsCleanly) {
    testsupport::TempDir dir;
    TestDatabase db;
    std::filesystem::create_directories(dir / "data");
    setenv("K4200_REGISTRY", (dir / "registry").c_str(), 1);
    CConfig main;
    main.Open(HKEY_LOCAL_MACHINE, kK4200MainKey, 1);
    main.Close();
    settings::SetDataBase(db.Param().database);
    settings::SetUnix_Socket(db.Param().unix_socket);
    settings::SetSocketIP("127.0.0.1");
    settings::SetBroadcastIP("127.255.255.255");

    // The listener takes the link, then is held up before it enters the loop; the agent goes
    // meanwhile. Under AddressSanitizer a loop run on the destroyed link is a failure.
    for (const auto delay : {0ms, 50ms, 300ms}) {
        CEiaTable table;
        CEventQueue queue;
        AgentOptions options;
        options.settings = ReadAgentSettings;
        options.libraryPath = PORTWIRE_LIBRARY;
        options.journalPath = dir / "tickets.journal";
        options.tariffFolder = dir / "data/";
        options.listenerEntryDelay = delay;
        auto agent = std::make_unique<CAgent>(table, queue, options);
        EXPECT_TRUE(agent->LinkReady());
        agent.reset();
    }
}

}  // namespace
