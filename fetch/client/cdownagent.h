#pragma once

#include "fetch/client/canswerslot.h"
#include "fetch/frame/clinkowner.h"
#include "fetch/module/cmodule.h"

#include <ace/SOCK_Dgram.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CLink;
class CUpdateStager;
struct CFileRecord;

// The download agent (module 20): asks the download server every 5 seconds over UDP which
// version is newest; when the server names a newer one it connects over TCP, fetches
// "update.ini" and every file it lists, stages them, moves the [overupdate] file into the
// program folder, writes NewVersion and asks the service to stop.
class CDownAgent : public CModule, public CLinkOwner {
public:
    struct Options {
        std::string programFolder;  // the executable's folder
        std::string updateFolder;   // where files are staged ("<root>/update")
        std::string ownProgram;     // the service's own program name, never fetched
        std::string defaultHost;    // looked up when no server is configured
        std::chrono::milliseconds queryPeriod{5000};
        std::chrono::milliseconds transferPeriod{2000};
        std::chrono::milliseconds answerTimeout{300000};
        std::chrono::milliseconds connectTimeout{10000};
    };

    // stop: asks the service to end (the agent is done or gives up).
    CDownAgent(const Options& options, std::function<void()> stop);
    ~CDownAgent() override;

    std::uint32_t ModuleId() const override;
    bool Startup() override;
    void Shutdown() override;

    // The link delivered a packet (reactor thread).
    void OnReceiveFrame(CModuleMsg* msg) override;
    void OnLinkBroken(CLink* link) override;

    // The UDP socket is readable (reactor thread).
    ACE_HANDLE get_handle() const override;
    int handle_input(ACE_HANDLE handle) override;

    // Sends a message: over the link (compressed from 120 bytes) when it is marked so, else as
    // one datagram to its peer.
    bool TransOnNetwork(const CModuleMsg& msg);

    // Link states.
    enum LinkState { kNoLink = 1, kConnecting = 2, kConnected = 3, kFinished = 4 };

protected:
    void OnTimer(const void* act) override;
    void DefaultMsgProc(CModuleMsg& msg) override;
    bool RegisterHandles() override;

private:
    void ReadSwitches();
    void QueryTick();
    void TransferTick();
    void SendVersionQuery();
    void DoSelfMsg(const CModuleMsg& msg);
    void OnVersionAnswer(const class CPacket& packet);
    void StoreDefaultServer();

    bool Connect();
    void CloseLink();
    bool RunTransfer();
    // Fetches one file: its content and record; nullopt on any failure.
    std::optional<std::pair<std::vector<std::uint8_t>, CFileRecord>> FetchFile(const std::string& name);
    bool FetchAndStage(CUpdateStager& stager, const std::string& name, const std::string* sha256);

    Options options_;
    std::function<void()> stop_;

    // Set at construction, read by both threads.
    std::uint32_t serverAddress_ = 0;  // host order; 0: none configured
    std::uint16_t serverPort_ = 4965;
    std::uint16_t ownPort_ = 4975;
    std::string localAddress_;
    ACE_SOCK_Dgram udp_;

    // Message thread only; version answers and transfers run under stateLock_.
    std::string currentVersion_;
    std::string newestVersion_;
    bool newerKnown_ = false;
    int queryCounter_ = 0;
    int linkState_ = kNoLink;
    bool connected_ = false;
    bool busy_ = false;
    CLink* link_ = nullptr;
    long queryTimer_ = -1;
    long transferTimer_ = -1;

    CAnswerSlot answers_;
    std::atomic<bool> linkBroken_{false};
};
