// The download agent against download servers on loopback, in a network namespace of this test's
// own (every test program here runs in one).
#include "common/settings.h"
#include "fetch/client/updatesignature.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/cversionrecord.h"
#include "fetch/tests/support/fetchinstance.h"
#include "fetch/tests/support/scriptedserver.h"
#include "testsupport/testsupport.h"
#include "tools/k4200-downsvr/cdownserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Counts how often the server was asked for name; counts of update.ini tell a single try of the
// list from a retry.
std::size_t Count(const std::vector<std::string>& requests, const std::string& name) {
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), name));
}

// Gives 0 when the file is missing, so a mode check also fails when the file never arrived.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Options shared by the CDownServer tests: serve the instance's srv folder at the port its
// settings point at, offering 01.00.10, which is newer than the 01.00.00 the instance installs.
CDownServer::Options ServerFor(const FetchInstance& instance) {
    CDownServer::Options options;
    options.folder = instance.Server();
    options.version = "01.00.10";
    options.address = "127.0.0.1";
    options.port = instance.Port();
    return options;
}

TEST(Transfer, AnUpdateFetchedInProcessIsStagedAndNamed) {
    FetchInstance instance;
    // [overupdate] names one listed file that goes to the program folder instead of the update
    // folder.
    instance.Serve("update.ini", "[downfile]\nFile1=a.txt\nFile2=tool\n[overupdate]\nName=tool\n");
    instance.Serve("a.txt", std::string(5000, 'a'));
    instance.Serve("tool", "#!/bin/sh\n", 0755);
    CDownServer server(ServerFor(instance));
    ASSERT_TRUE(server.Start()) << server.Error();
    // done never holds, so true here means the service finished and ended by itself within 10 s.
    EXPECT_TRUE(instance.RunInProcess([] { return false; }, 10s)) << "the service ends by itself when done";
    // The offered version is stored once the update is in place; the failing cases below expect it
    // to stay empty.
    EXPECT_EQ(instance.NewVersion(), "01.00.10");
    EXPECT_EQ(ReadFile(instance.Update() + "/a.txt"), std::string(5000, 'a'));
    EXPECT_EQ(ReadFile(instance.Bin() + "/tool"), "#!/bin/sh\n");
    EXPECT_FALSE(FileExists(instance.Update() + "/tool")) << "the [overupdate] file is moved, not copied";
}

// The [overupdate] file is the program the main program starts next, so it arrives runnable
// whatever its record says; the other files keep the modes they were given (0644 for none).
TEST(Transfer, TheOverUpdateFileArrivesRunnableWhateverItsRecordSays) {
    // toolMode and textMode are the modes in the server folder; textArrives is the mode a.txt must
    // have in the update folder.
    struct Case {
        const char* name;
        bool sendModes;
        unsigned toolMode;  // in the server's folder
        unsigned textMode;
        unsigned textArrives;
    };
    // Traced: without modes, a.txt's 0640 is not sent and it arrives as 0644; with modes, 0640 and
    // 0755 arrive as given. In all three cases tool arrives as 0755, whether its record says
    // nothing, 0600 or 0700.
    const Case cases[] = {
        {"records without modes, as the shops' server sends them", false, 0755, 0640, 0644},
        {"a record that makes it not executable", true, 0600, 0640, 0640},
        {"a record that makes it executable", true, 0700, 0755, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchInstance instance;
        instance.Serve("update.ini", "[downfile]\nFile1=a.txt\nFile2=tool\n[overupdate]\nName=tool\n");
        instance.Serve("a.txt", "text", c.textMode);
        instance.Serve("tool", "#!/bin/sh\n", c.toolMode);
        CDownServer::Options options = ServerFor(instance);
        // sendModes decides whether the server puts each file's mode into its record.
        options.sendModes = c.sendModes;
        CDownServer server(options);
        ASSERT_TRUE(server.Start()) << server.Error();
        EXPECT_TRUE(instance.RunInProcess([] { return false; }, 10s));
        server.Stop();
        ASSERT_EQ(ReadFile(instance.Bin() + "/tool"), "#!/bin/sh\n");
        EXPECT_EQ(ModeOf(instance.Bin() + "/tool"), 0755u);
        EXPECT_EQ(ModeOf(instance.Update() + "/a.txt"), c.textArrives);
    }
}

// A hostile or broken list changes nothing outside the update folder, stages nothing and names
// no version; the server is never asked for a name that could leave the folder.
TEST(Transfer, HostileNamesChangeNothingAndNameNoVersion) {
    // never is a name that must not appear among the server's requests.
    struct Case {
        const char* what;
        std::string list;
        std::string never;  // a name the server must never be asked for
    };
    // Names that leave the folder by a parent, an absolute path or a subfolder; the list's backup,
    // the service program and its lock; and an [overupdate] entry that leaves the folder or names
    // a file the list does not fetch.
    const std::vector<Case> cases = {
        {"parent", "[downfile]\nFile1=../evil\n", "../evil"},
        {"absolute", "[downfile]\nFile1=/tmp/evil\n", "/tmp/evil"},
        {"sub folder", "[downfile]\nFile1=bin/evil\n", "bin/evil"},
        {"dot dot", "[downfile]\nFile1=..\n", ".."},
        {"the backup of the list", "[downfile]\nFile1=update.bak\n", "update.bak"},
        {"the service itself", "[downfile]\nFile1=K4200fetch\n", "K4200fetch"},
        {"the service's lock", "[downfile]\nFile1=.k4200fetch.lock\n", ".k4200fetch.lock"},
        {"over-update out of the folder", "[downfile]\nFile1=a.txt\n[overupdate]\nName=../bin/evil\n",
         "../bin/evil"},
        {"over-update not fetched", "[downfile]\nFile1=a.txt\n[overupdate]\nName=b.txt\n", "b.txt"},
    };
    for (const Case& c : cases) {
        FetchInstance instance;
        instance.Serve("update.ini", c.list);
        instance.Serve("a.txt", "a");
        instance.Serve("b.txt", "b");
        // A current list is already present, so a refused transfer that touched it would change
        // the snapshot.
        WriteFile(instance.Update() + "/update.ini", "[downfile]\n");
        // Taken before the server starts; anything the run adds, removes or changes, apart from
        // the service's log, trace, lock and registry, shows up as a difference.
        const auto before = instance.Snapshot();
        CDownServer server(ServerFor(instance));
        ASSERT_TRUE(server.Start()) << server.Error();
        // Two tries of the list show that the first transfer failed and nothing came of it.
        EXPECT_FALSE(instance.RunInProcess([&] { return Count(server.Requests(), "update.ini") >= 2; }, 10s))
            << c.what;
        server.Stop();
        // Exactly two: the predicate stops the run at the second try, so a first try that had
        // succeeded would have ended the run with one.
        EXPECT_EQ(Count(server.Requests(), "update.ini"), 2u) << c.what;
        // The name was refused before it was asked for, not after its content arrived.
        EXPECT_EQ(Count(server.Requests(), c.never), 0u) << c.what;
        EXPECT_EQ(instance.NewVersion(), "") << c.what;
        EXPECT_EQ(instance.Snapshot(), before) << c.what;
    }
}

TEST(Transfer, AFailingListWithAStaleOnePresentNamesNoVersion) {
    struct Case {
        const char* what;
        bool served;
        std::string list;
    };
    // Both cases leave an older list naming a.txt in the update folder; a failed fetch must not
    // fall back on it.
    const Case cases[] = {
        {"the server has no list", false, ""},
        {"the list cannot be read", true, "[downfile\nFile1=a.txt\n"},
    };
    for (const Case& c : cases) {
        FetchInstance instance;
        if (c.served) instance.Serve("update.ini", c.list);
        instance.Serve("a.txt", "a");
        WriteFile(instance.Update() + "/update.ini", "[downfile]\nFile1=a.txt\n");
        const auto before = instance.Snapshot();
        CDownServer server(ServerFor(instance));
        ASSERT_TRUE(server.Start()) << server.Error();
        EXPECT_FALSE(instance.RunInProcess([&] { return Count(server.Requests(), "update.ini") >= 2; }, 10s))
            << c.what;
        server.Stop();
        EXPECT_EQ(Count(server.Requests(), "a.txt"), 0u) << c.what << ": the stale list is not used";
        EXPECT_EQ(instance.NewVersion(), "") << c.what;
        EXPECT_EQ(instance.Snapshot(), before) << c.what;
    }
}

TEST(Transfer, AnAnswerNamingAnotherFileIsRefused) {
    FetchInstance instance;
    const auto before = instance.Snapshot();
    // Every file request, starting with the list itself, gets an answer whose record is named
    // ../evil, whatever was asked.
    ScriptedServer server(instance.Port(), ScriptedServer::Mode::WrongName, "../evil");
    EXPECT_FALSE(instance.RunInProcess([&] { return Count(server.Requests(), "update.ini") >= 2; }, 10s));
    EXPECT_EQ(instance.NewVersion(), "");
    EXPECT_EQ(instance.Snapshot(), before);
    // x is the one file the wrong answer's list names; a request for it would mean that list was
    // used.
    EXPECT_EQ(Count(server.Requests(), "x"), 0u) << "the list in the wrong answer is not used";
}

// A version answer from anyone but the configured server's address and port is ignored: no
// connection is made. The same answer from the server's own port starts the download.
TEST(Transfer, AVersionAnswerFromAnotherPortIsIgnored) {
    // offset 1 sends the answer from port 4966, not the server's; offset 0 sends it from the
    // server's own port 4965 and must start the download.
    for (std::uint16_t offset : {1, 0}) {
        FetchInstance instance(4965);
        instance.Serve("update.ini", "[downfile]\n");
        // listener takes the server's TCP port; a pending connection on it shows that the agent
        // started a download.
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int spoofer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // 4965 is the port the instance's settings name for the download server.
        server.sin_port = htons(4965);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&server), sizeof(server)), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        sockaddr_in from = server;
        from.sin_port = htons(static_cast<std::uint16_t>(4965 + offset));
        ASSERT_EQ(bind(spoofer, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
        sockaddr_in agent = server;
        // 4975 is the agent's own UDP port, the one the port-in-use test below blocks.
        agent.sin_port = htons(4975);
        std::atomic<bool> connected{false};
        // An unasked version answer offering 01.00.10 over 01.00.00 is sent every 50 ms for up to
        // 30 tries, 1.5 s, or until a connection is seen, so one arrives while the agent waits for
        // an answer.
        std::thread answers([&] {
            CPacket answer(259, 1);
            answer.AddRaw(230, CVersionRecord{"01.00.00", "01.00.10", 0}.Encode());
            for (int i = 0; i < 30 && !connected; ++i) {
                sendto(spoofer, answer.Bytes().data(), answer.Bytes().size(), 0,
                       reinterpret_cast<sockaddr*>(&agent), sizeof(agent));
                std::this_thread::sleep_for(50ms);
            }
        });
        instance.RunInProcess(
            [&] {
                pollfd p{listener, POLLIN, 0};
                // A zero timeout only checks for a pending connection without waiting;
                // RunInProcess calls this every 20 ms.
                if (poll(&p, 1, 0) == 1) connected = true;
                return connected.load();
            },
            2s);
        answers.join();
        // A connection must appear only when the answer came from the server's own port.
        EXPECT_EQ(connected.load(), offset == 0) << "answer from port " << 4965 + offset;
        close(listener);
        close(spoofer);
    }
}

// Generates a fresh key pair with the tool at K4200_UPDSIGN, signs the served folder and installs
// the public key, so every run in these tests checks signatures.
class SignedUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init gives 0, or 1 when already initialised, and -1 on failure, hence the check
        // for >= 0.
        ASSERT_GE(sodium_init(), 0);
        instance_.Serve("update.ini", "[downfile]\nFile1=a.txt\nFile2=b.bin\n");
        instance_.Serve("a.txt", "a text");
        instance_.Serve("b.bin", std::string("\0\1\2", 3));
        const std::string secret = instance_.Root() + "/secret.key";
        auto keygen = testsupport::Run(K4200_UPDSIGN, {"keygen", secret});
        ASSERT_EQ(keygen.exitCode, 0) << keygen.output;
        // The first 64 characters of keygen's output are taken as the public key.
        publicKey_ = keygen.output.substr(0, 64);
        auto sign = testsupport::Run(K4200_UPDSIGN, {"sign", secret, instance_.Server()});
        ASSERT_EQ(sign.exitCode, 0) << sign.output;
        ASSERT_TRUE(settings::SetUpdateKey(publicKey_));
    }

    // Stops at the second try of the list; true only when the service ended by itself first, while
    // a refused update makes it retry and gives false.
    bool Run(CDownServer& server) {
        return instance_.RunInProcess([&] { return Count(server.Requests(), "update.ini") >= 2; }, 10s);
    }

    FetchInstance instance_;
    std::string publicKey_;
};

TEST_F(SignedUpdate, ASignedFolderIsFetched) {
    CDownServer server(ServerFor(instance_));
    ASSERT_TRUE(server.Start()) << server.Error();
    EXPECT_TRUE(Run(server));
    EXPECT_EQ(instance_.NewVersion(), "01.00.10");
    EXPECT_EQ(ReadFile(instance_.Update() + "/b.bin"), std::string("\0\1\2", 3));
    // The signature is fetched exactly once, alongside the one list.
    EXPECT_EQ(Count(server.Requests(), "update.ini.sig"), 1u);
}

TEST_F(SignedUpdate, ATamperedFileOrListIsRefusedBeforeAnythingIsStaged) {
    struct Case {
        const char* what;
        std::string file;
        std::string content;
    };
    // Kept so a case can append to the signed list.
    const std::string list = ReadFile(instance_.Server() + "/update.ini");
    // Each case changes one served file after signing: a file's content, the list, or the
    // signature itself.
    const Case cases[] = {
        {"a changed file", "a.txt", "A TEXT"},
        {"a changed list", "update.ini", list + "File3=c.txt\n"},
        {"another key's signature", "update.ini.sig", std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        const std::string path = instance_.Server() + "/" + c.file;
        const std::string original = ReadFile(path);
        WriteFile(path, c.content);
        const auto before = instance_.Snapshot();
        CDownServer server(ServerFor(instance_));
        ASSERT_TRUE(server.Start()) << server.Error();
        // False means the service never finished; it kept retrying the list until stopped.
        EXPECT_FALSE(Run(server)) << c.what;
        server.Stop();
        EXPECT_EQ(instance_.NewVersion(), "") << c.what;
        // An unchanged snapshot shows that the refusal came before anything was staged or moved.
        EXPECT_EQ(instance_.Snapshot(), before) << c.what;
        // Restored so the next case starts from a correctly signed folder.
        WriteFile(path, original);
    }
}

}  // namespace

namespace {

// What the version answer decides: the byte-wise, upper-cased comparison, and the flag that keeps
// the service asking.
TEST(VersionQuery, TheAnswerDecidesWhetherToFetchOrEnd) {
    struct Case {
        const char* installed;
        const char* offered;
        bool keepAsking;
        bool fetches;
        bool endsByItself;
    };
    // Only a strictly newer offer fetches; an equal or older offer, or 9a against 9A, which differ
    // only in case, fetches nothing and ends the run. With keepAsking, the server's flag keeps the
    // service querying without fetching, so it does not end within 1.5 s.
    const Case cases[] = {
        {"01.00.09", "01.00.10", false, true, true},  {"01.00.09", "01.00.09", false, false, true},
        {"01.00.09", "01.00.08", false, false, true}, {"01.00.9a", "01.00.9A", false, false, true},
        {"01.00.09", "01.00.10", true, false, false},
        // A version text that could not be stored as it is: nothing is fetched, and after the
        // seventh query the service gives up.
        {"01.00.09", "02 00\n", false, false, true},
    };
    for (const Case& c : cases) {
        FetchInstance instance;
        ASSERT_TRUE(settings::SetFetchVersion(c.installed));
        instance.Serve("update.ini", "[downfile]\n");
        CDownServer::Options options = ServerFor(instance);
        options.version = c.offered;
        options.keepAsking = c.keepAsking;
        CDownServer server(options);
        ASSERT_TRUE(server.Start()) << server.Error();
        // 100 ms ticks: 1.5 s is well past the seventh.
        const bool ended = instance.RunInProcess([] { return false; }, 1500ms);
        server.Stop();
        EXPECT_EQ(ended, c.endsByItself) << c.installed << " / " << c.offered;
        // A fetch shows as one request for the list and no more, since the empty list ends the
        // run.
        EXPECT_EQ(Count(server.Requests(), "update.ini"), c.fetches ? 1u : 0u)
            << c.installed << " / " << c.offered;
        EXPECT_EQ(instance.NewVersion(), c.fetches ? c.offered : "") << c.installed << " / " << c.offered;
        if (c.keepAsking) {
            // More than seven queries show that the flag kept the service asking past the point
            // where it otherwise gives up.
            EXPECT_GT(server.Queries(), 7u);
        }
    }
}

// Without an answer the service gives up after the seventh query. Without a configured server it
// sends nothing at all (address 0 would reach this very host) and stores the default server
// ("localhost" here) for the next run; a configured server stays configured.
TEST(VersionQuery, ASilentOrMissingServerEndsTheRunAndKeepsTheSetting) {
    struct Case {
        const char* configured;
        const char* kept;
    };
    for (const Case c : {Case{"127.0.0.2", "127.0.0.2"}, Case{"0", "127.0.0.1"}}) {
        FetchInstance instance;
        ASSERT_TRUE(settings::SetDownSvrAddress(c.configured));
        // Bound to every address at port 4965, so it catches queries sent to either target;
        // non-blocking so the drain loop stops once the queue is empty.
        int listener = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(4965);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
        // Must end by itself within 5 s in both cases: after the seventh unanswered query, or at
        // once without a server.
        EXPECT_TRUE(instance.RunInProcess([] { return false; }, 5s)) << c.configured;
        std::uint8_t buffer[4096];
        sockaddr_in to{};
        socklen_t length = sizeof(to);
        int received = 0;
        // Counts every query received during the run.
        while (recvfrom(listener, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&to), &length) > 0)
            ++received;
        close(listener);
        if (std::string(c.configured) == "0") {
            EXPECT_EQ(received, 0) << "nothing is sent without a server";
        } else {
            // The run lasts at least seven 100 ms ticks before it gives up.
            EXPECT_GE(received, 7) << "the silent server was asked every tick";
        }
        EXPECT_EQ(settings::DownSvrAddress(), c.kept);
    }
}

TEST(VersionQuery, AChangeOfALocalAddressEndsTheService) {
    FetchInstance instance;
    // The scripted server offers a newer version, then stalls on the list, so the download never
    // finishes and only the address change can end the run.
    ScriptedServer server(instance.Port(), ScriptedServer::Mode::Stall);
    const auto started = std::chrono::steady_clock::now();
    bool added = false;
    const bool ended = instance.RunInProcess(
        [&] {
            // Once, after 300 ms, adds an address to the loopback device; the test's own network
            // namespace keeps this change from reaching any other program.
            if (!added && std::chrono::steady_clock::now() - started > 300ms) {
                added = true;
                auto r = testsupport::Run("/usr/sbin/ip", {"addr", "add", "10.200.0.1/32", "dev", "lo"});
                EXPECT_EQ(r.exitCode, 0) << r.output;
            }
            return false;
        },
        10s);
    EXPECT_TRUE(ended) << "the service ends by itself on an address change";
    // Well under the 10 s timeout, so the end came from the change and not from the deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace

namespace {

// The agent's own port taken by another program: the service says so and ends cleanly.
TEST(Transfer, AnOwnPortInUseEndsTheServiceCleanly) {
    FetchInstance instance;
    // Binding the agent's own port 4975 first makes the agent's bind fail.
    int taken = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_port = htons(4975);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&own), sizeof(own)), 0);
    // True shows the service ended by itself rather than hanging.
    EXPECT_TRUE(instance.RunInProcess([] { return false; }, 5s));
    close(taken);
    std::string log;
    // Every file in the log folder is read, since no log file name is fixed here.
    for (const auto& entry : std::filesystem::directory_iterator(instance.Bin() + "/log"))
        log += ReadFile(entry.path());
    EXPECT_NE(log.find("Open UDP port 4975 fail!"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST(Transfer, ASecondInstanceEndsAtOnce) {
    FetchInstance instance;
    const std::string lock = instance.Update() + "/.k4200fetch.lock";
    // An exclusive, non-blocking lock on the service's lock file stands in for a first instance
    // that is still running.
    int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    CDownServer server(ServerFor(instance));
    ASSERT_TRUE(server.Start()) << server.Error();
    EXPECT_TRUE(instance.RunInProcess([] { return false; }, 2s));
    server.Stop();
    // Zero queries show that the second instance ended before sending anything.
    EXPECT_EQ(server.Queries(), 0u) << "the second instance asked nothing";
    close(held);
}

}  // namespace
