// The library as the host sees it: loaded with dlopen, driven through its C entry points.
#include "portwire/tests/linktest.h"

#include "portwire/portwire.h"

#include <dlfcn.h>

namespace {

TEST(PortwireLibrary, LoadsLinksABoxAndStopsOnDelete) {
    // RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the library's symbols out of
    // the global scope.
    void* library = dlopen(PORTWIRE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto create = reinterpret_cast<PortwireNewFunc>(dlsym(library, "PortwireNew"));
    const auto destroy = reinterpret_cast<PortwireDelFunc>(dlsym(library, "PortwireDel"));
    const auto setBroadcast =
        reinterpret_cast<PortwireSetBroadcastFunc>(dlsym(library, "PortwireSetBroadcast"));
    ASSERT_TRUE(create && destroy && setBroadcast);
    EXPECT_EQ(dlsym(library, "ParseEnvelope"), nullptr) << "only the C entry points are exported";

    RecordingHost host;
    LinkModule* module = create(&host, "127.0.0.1");
    ASSERT_NE(module, nullptr);
    // 1 for an accepted address, 0 for one whose last part is above 255.
    EXPECT_EQ(setBroadcast(module, "127.255.255.255"), 1);
    EXPECT_EQ(setBroadcast(module, "255.255.255.256"), 0);
    host.Attach(module);
    int loopResult = -1;
    // The loop runs on its own thread until the module is deleted, and its result is checked after
    // the join.
    std::thread loop([&] { loopResult = module->MainProcRun(); });

    FakeBox box("BOX-L", "127.0.0.2");
    module->FindReq(nullptr);
    ASSERT_TRUE(box.WaitHostPacket(kCmdFind, kWait));
    box.Announce(20);
    const auto found = host.WaitEvent(HostEvent::Kind::Find, kWait, box.Name());
    ASSERT_TRUE(found);
    ASSERT_TRUE(box.AcceptInvite(kWait));
    ASSERT_TRUE(host.WaitCount(HostEvent::Kind::Connect, 1, kWait));
    const auto frame = PatternPayload(125, 5);
    ASSERT_TRUE(box.SendPacket(frame));
    const auto received = host.WaitEvent(HostEvent::Kind::Frame, kWait);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->frame, frame);
    module->FrameSend(found->connNo, frame.data(), static_cast<std::uint16_t>(frame.size()));
    EXPECT_EQ(box.ReadFrame(kWait), frame);

    // Deleting the module stops its running loop and cuts every link.
    const std::size_t linked = host.Size();
    // The host lets go of the module before destroy frees it.
    host.Attach(nullptr);
    destroy(module);
    loop.join();
    // Deleting the module makes the running loop return 1.
    EXPECT_EQ(loopResult, 1);
    // The break counted from the linked point must be exactly one for the box.
    EXPECT_EQ(host.Count(HostEvent::Kind::Break, box.Name(), linked), 1u);
    EXPECT_TRUE(box.WaitPeerClose(kWait));
    // The box sees its TCP link closed and also hears a cut.
    EXPECT_TRUE(box.WaitHostPacket(kCmdCut, kWait));
    dlclose(library);
}

TEST(PortwireLibrary, DeleteWithoutARunningLoop) {
    void* library = dlopen(PORTWIRE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto create = reinterpret_cast<PortwireNewFunc>(dlsym(library, "PortwireNew"));
    const auto destroy = reinterpret_cast<PortwireDelFunc>(dlsym(library, "PortwireDel"));
    RecordingHost host;
    // Not a dotted address: the link binds all addresses.
    LinkModule* module = create(&host, "not-an-address");
    ASSERT_NE(module, nullptr);
    // A request made with no loop ever run; deleting must still return and no callback may reach
    // the host.
    module->FindReq("BOX");
    destroy(module);
    EXPECT_TRUE(host.Events().empty());
    dlclose(library);
}

}  // namespace
