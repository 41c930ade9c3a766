#include "cdownagent.h"

#include "cfilerecord.h"
#include "clink.h"
#include "cpacket.h"
#include "cscopetrace.h"
#include "cupdatelist.h"
#include "cupdatestager.h"
#include "cversionrecord.h"
#include "czipdata.h"
#include "fetchoutput.h"
#include "localaddress.h"
#include "moduleids.h"
#include "protocol.h"
#include "settings.h"
#include "updatenames.h"
#include "updatesignature.h"

#include <ace/Log_Msg.h>
#include <ace/Reactor.h>
#include <ace/SOCK_Connector.h>
#include <algorithm>
#include <cctype>
#include <netdb.h>
#include <unistd.h>

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The first IPv4 address of a host name, host order; 0 when it does not resolve.
std::uint32_t LookUp(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    std::uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

}  // namespace

CDownAgent::CDownAgent(const Options& options, std::function<void()> stop)
    : options_(options), stop_(std::move(stop)) {
    CScopeTrace scope("CDownAgent::CDownAgent", 0);
    const int port = settings::DownPort();
    const std::string server = settings::DownSvrAddress();
    serverPort_ = static_cast<std::uint16_t>(port > 0 && port < 65526 ? port : 4965);
    ownPort_ = static_cast<std::uint16_t>(serverPort_ + 10);
    if (server != "0") {
        serverAddress_ = ParseDottedAddress(server);
        if (serverAddress_ == 0)
            FetchLog("DownSvrAddress %s is no IPv4 address; nothing is asked", server.c_str());
    }
    ReadSwitches();
    localAddress_ = SelectLocalAddress(serverAddress_);
    if (localAddress_.empty()) FETCH_ASSERT(false);
    SetLogRecordAddress(ParseDottedAddress(localAddress_));
    if (serverAddress_ == 0) StoreDefaultServer();
}

CDownAgent::~CDownAgent() {
    delete link_;
}

std::uint32_t CDownAgent::ModuleId() const {
    return moduleids::kClient;
}

void CDownAgent::ReadSwitches() {
    SetTraceSwitches(settings::Debug(), settings::Level());
    currentVersion_ = settings::FetchVersion();
}

void CDownAgent::StoreDefaultServer() {
    const std::uint32_t address = LookUp(options_.defaultHost);
    if (!FETCH_ASSERT(address != 0)) return;
    settings::SetDownPort(4965);
    settings::SetDownSvrAddress(DottedAddress(address));
}

bool CDownAgent::Startup() {
    queryTimer_ = ScheduleTimer(static_cast<unsigned>(options_.queryPeriod.count()), &queryTimer_);
    transferTimer_ = ScheduleTimer(static_cast<unsigned>(options_.transferPeriod.count()), &transferTimer_);
    ACE_INET_Addr own(ownPort_);
    if (udp_.open(own, AF_INET, 0, 1) != 0) {
        FETCH_ASSERT(false);
        FetchTrace("Open UDP port %d fail!", ownPort_);
        ACE_DEBUG((LM_ERROR, ACE_TEXT("(%t) Open UDP Port Error %d\n"), ownPort_));
        FetchLog("Open UDP port %d fail!", ownPort_);
        CancelTimer(queryTimer_);
        CancelTimer(transferTimer_);
        return false;
    }
    return CModule::Startup();
}

bool CDownAgent::RegisterHandles() {
    if (Reactor()->register_handler(this, ACE_Event_Handler::READ_MASK) != 0) {
        FETCH_ASSERT(false);
        FetchTrace("register_dispatcher port %d fail!", ownPort_);
        FetchLog("register_dispatcher port %d fail!", ownPort_);
        ACE_DEBUG((LM_ERROR, ACE_TEXT("(%t) register_dispatcher Error %d\n"), ownPort_));
    }
    return true;
}

void CDownAgent::Shutdown() {
    // A transfer waiting for an answer or a connection ends now, not after its timeout.
    answers_.Stop();
    CancelTimer(queryTimer_);
    CancelTimer(transferTimer_);
    CModule::Shutdown();
    // Both threads have ended: nothing dispatches to the handlers any more. (Without a reactor
    // the module never started.)
    if (Reactor() != nullptr) {
        Reactor()->remove_handler(this, ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
    }
    udp_.close();
    CloseLink();
}

ACE_HANDLE CDownAgent::get_handle() const {
    return udp_.get_handle();
}

void CDownAgent::OnTimer(const void* act) {
    if (act == &queryTimer_) {
        QueryTick();
    } else if (act == &transferTimer_) {
        TransferTick();
    }
}

void CDownAgent::QueryTick() {
    ReadSwitches();
    if (newerKnown_) return;
    if (queryCounter_ > 5) {
        // Giving up. A server that is configured stays so: it may only be down for now.
        if (serverAddress_ == 0) StoreDefaultServer();
        if (stop_) stop_();
    }
    ++queryCounter_;
    SendVersionQuery();
}

void CDownAgent::SendVersionQuery() {
    // Without a server there is nobody to ask: address 0 would reach this very host.
    if (serverAddress_ == 0) return;
    CVersionRecord record{currentVersion_, "", 0};
    CPacket packet(proto::kCmdVersionQuery, CPacket::NextSerial());
    packet.AddRaw(proto::kTagVersionRecord, record.Encode());
    packet.AddU32(proto::kTagResult, 0);
    CModuleMsg msg(CModuleMsg::kNetworkPdu, moduleids::kClient, moduleids::kClient);
    msg.data = packet.Bytes();
    msg.peerAddress = serverAddress_;
    msg.peerPort = serverPort_;
    TransOnNetwork(msg);
}

bool CDownAgent::TransOnNetwork(const CModuleMsg& msg) {
    if (msg.viaLink) {
        if (link_ == nullptr) return false;
        CPacket packet;
        std::vector<std::uint8_t> bytes = msg.data;
        if (bytes.size() >= proto::kCompressFrom && packet.Read(bytes) == CPacket::Parse::Ok) {
            if (auto compressed = CZipdata::CompressPacket(packet)) bytes = compressed->Bytes();
        }
        if (!link_->Send(bytes)) {
            FETCH_ASSERT(false);
            return false;
        }
        return true;
    }
    ACE_INET_Addr to(msg.peerPort, msg.peerAddress);
    ssize_t sent = udp_.send(msg.data.data(), msg.data.size(), to);
    if (sent != static_cast<ssize_t>(msg.data.size())) {
        FetchTrace("Send error,IP is %s,port %d,actsendlen is %d,needsend is %d!",
                   DottedAddress(msg.peerAddress).c_str(), msg.peerPort, static_cast<int>(sent),
                   static_cast<int>(msg.data.size()));
        return false;
    }
    return true;
}

int CDownAgent::handle_input(ACE_HANDLE) {
    std::uint8_t buffer[proto::kMaxDatagram];
    ACE_INET_Addr from;
    ssize_t n = udp_.recv(buffer, sizeof(buffer), from);
    if (n <= 0) return 0;
    ACE_DEBUG((LM_DEBUG, ACE_TEXT("(%t) PDU From %C : %d (len = %d).\n"), from.get_host_addr(),
               from.get_port_number(), static_cast<int>(n)));
    // Only the configured server answers; anything else on this port is somebody else's.
    if (serverAddress_ == 0 || from.get_ip_address() != serverAddress_ ||
        from.get_port_number() != serverPort_) {
        FetchTrace("Datagram from %s:%d ignored: not the download server", from.get_host_addr(),
                   from.get_port_number());
        return 0;
    }
    auto* msg = new CModuleMsg(CModuleMsg::kNetworkPdu, moduleids::kClient, moduleids::kClient);
    msg->data.assign(buffer, buffer + n);
    msg->peerAddress = from.get_ip_address();
    msg->peerPort = from.get_port_number();
    Post(msg);
    return 0;
}

void CDownAgent::DefaultMsgProc(CModuleMsg& msg) {
    if (msg.to != moduleids::kClient) {
        FETCH_ASSERT(false);
        FetchTrace("Not  MODULE_CLIENT_AGENT MSG TO: %d", static_cast<int>(msg.to));
        return;
    }
    if (msg.from != moduleids::kClient) {
        FETCH_ASSERT(false);
        CModule::DefaultMsgProc(msg);
        FetchTrace("Unknown FROM MODULES : %d,type : %d", static_cast<int>(msg.from), msg.type);
        return;
    }
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(stateLock_);
    DoSelfMsg(msg);
}

void CDownAgent::DoSelfMsg(const CModuleMsg& msg) {
    CPacket packet;
    if (packet.Read(msg.data) != CPacket::Parse::Ok) {
        FETCH_ASSERT(false);
        return;
    }
    if (packet.Command() == proto::kCmdVersionAnswer) {
        OnVersionAnswer(packet);
    } else {
        FETCH_ASSERT(false);
    }
}

void CDownAgent::OnVersionAnswer(const CPacket& packet) {
    auto raw = packet.FindRaw(proto::kTagVersionRecord);
    auto record = raw ? CVersionRecord::Decode(*raw) : std::nullopt;
    if (!FETCH_ASSERT(record.has_value())) return;
    const std::string newest = Upper(record->newest);
    const std::string current = Upper(record->current);
    if (newest <= current) {
        FetchTrace("No newer version than %s", record->current.c_str());
        if (stop_) stop_();
        return;
    }
    if (record->flag != 0) {
        queryCounter_ = 0;
        return;
    }
    if (!updatenames::IsSafeVersion(record->newest)) {
        FetchLog("The server named an unusable version; ignored");
        return;
    }
    newestVersion_ = record->newest;
    newerKnown_ = true;
}

void CDownAgent::TransferTick() {
    if (!newerKnown_ || busy_) return;
    if (linkState_ == kFinished) {
        if (stop_) stop_();
        return;
    }
    if (!connected_ && !Connect()) return;
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(stateLock_);
    busy_ = true;
    const bool done = RunTransfer();
    busy_ = false;
    if (!done) CloseLink();
}

bool CDownAgent::Connect() {
    if (connected_ || serverAddress_ == 0) return connected_;
    CloseLink();
    link_ = new CLink(serverPort_, this, true);
    linkBroken_ = false;
    ACE_INET_Addr server(serverPort_, serverAddress_);
    ACE_INET_Addr local(ownPort_, localAddress_.empty() ? "0.0.0.0" : localAddress_.c_str());
    ACE_SOCK_Connector connector;
    linkState_ = kConnecting;
    // Connect without blocking and wait in short slices, so that a stop is not held up.
    const ACE_Time_Value now(ACE_Time_Value::zero);
    int r = connector.connect(link_->Stream(), server, &now, local, 1);
    if (r != 0 && errno != EWOULDBLOCK && errno != EINPROGRESS) {
        // The own port may still be held by the last link's closing; any port will do then.
        r = connector.connect(link_->Stream(), server, &now, ACE_Addr::sap_any, 1);
    }
    if (r != 0 && (errno == EWOULDBLOCK || errno == EINPROGRESS)) {
        const auto deadline = std::chrono::steady_clock::now() + options_.connectTimeout;
        const ACE_Time_Value slice(0, 100000);
        while (r != 0 && !answers_.Stopping() && std::chrono::steady_clock::now() < deadline) {
            r = connector.complete(link_->Stream(), nullptr, &slice);
            if (r != 0 && errno != ETIME && errno != EWOULDBLOCK) break;
        }
    }
    if (r != 0) {
        FETCH_ASSERT(false);
        CloseLink();
        return false;
    }
    link_->SetRemote(server);
    if (Reactor()->register_handler(link_, ACE_Event_Handler::READ_MASK) != 0) {
        FetchTrace("Reactor handle fail!");
        FETCH_ASSERT(false);
        CloseLink();
        return false;
    }
    linkState_ = kConnected;
    connected_ = true;
    return true;
}

void CDownAgent::CloseLink() {
    if (link_ != nullptr) {
        if (Reactor() != nullptr)
            Reactor()->remove_handler(link_,
                                      ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
        delete link_;
        link_ = nullptr;
    }
    connected_ = false;
    if (linkState_ != kFinished) linkState_ = kNoLink;
}

void CDownAgent::OnReceiveFrame(CModuleMsg* raw) {
    std::unique_ptr<CModuleMsg> msg(raw);
    CPacket packet;
    if (packet.Read(msg->data) != CPacket::Parse::Ok) return;
    if (packet.FindRaw(proto::kTagCompressed)) {
        auto inner = CZipdata::DecompressPacket(packet, proto::kMaxFileAnswer);
        if (!inner) {
            FetchTrace("A compressed packet from the server could not be unpacked; dropped");
            return;
        }
        packet = std::move(*inner);
    }
    // Keep-alives and anything but a file answer never take the place of the answer awaited.
    if (packet.Command() != proto::kCmdFileAnswer) return;
    if (!answers_.Offer(std::move(packet))) FetchTrace("A file answer nobody waited for; dropped");
}

void CDownAgent::OnLinkBroken(CLink*) {
    linkBroken_ = true;
    answers_.MarkBroken();
}

std::optional<std::pair<std::vector<std::uint8_t>, CFileRecord>> CDownAgent::FetchFile(
    const std::string& name) {
    if (!connected_ || link_ == nullptr || linkBroken_) return std::nullopt;
    CFileRecord request;
    request.name = name;
    CPacket packet(proto::kCmdFileRequest, CPacket::NextSerial());
    packet.AddRaw(proto::kTagFileRecord, request.Encode());
    CModuleMsg msg(CModuleMsg::kNetworkPdu, moduleids::kClient, moduleids::kClient);
    msg.data = packet.Bytes();
    msg.viaLink = 1;
    answers_.Arm();
    if (!TransOnNetwork(msg)) {
        CloseLink();
        return std::nullopt;
    }
    CPacket answer;
    switch (answers_.WaitFor(options_.answerTimeout, &answer)) {
        case CAnswerSlot::Wait::Answer:
            break;
        case CAnswerSlot::Wait::Timeout:
            FETCH_ASSERT(false);
            FetchLog("No answer for %s from the download server; giving up", name.c_str());
            if (stop_) stop_();
            return std::nullopt;
        case CAnswerSlot::Wait::Broken:
        case CAnswerSlot::Wait::Stopped:
            return std::nullopt;
    }
    auto result = answer.FindU32(proto::kTagResult);
    auto content = answer.FindRaw(proto::kTagFileContent);
    auto rawRecord = answer.FindRaw(proto::kTagFileRecord);
    auto record = rawRecord ? CFileRecord::Decode(*rawRecord) : std::nullopt;
    if (!result || *result == 1 || !content || !record) {
        FETCH_ASSERT(false);
        FetchLog("The download server has no usable answer for %s", name.c_str());
        return std::nullopt;
    }
    if (record->name != name) {
        FetchLog("The download server answered %s with another file; refused", name.c_str());
        return std::nullopt;
    }
    return std::make_pair(std::vector<std::uint8_t>(content->begin(), content->end()), *record);
}

bool CDownAgent::FetchAndStage(CUpdateStager& stager, const std::string& name, const std::string* sha256) {
    auto file = FetchFile(name);
    if (!file) return false;
    if (sha256 != nullptr && updatesignature::Sha256Hex(file->first) != *sha256) {
        FetchLog("%s does not match its signed SHA-256; the update is refused", name.c_str());
        return false;
    }
    if (!stager.Stage(name, file->first, CUpdateStager::UsableMode(file->second.number))) {
        FetchLog("写文件失败%s,need len is %d,acct len is %d，退出", name.c_str(),
                 static_cast<int>(file->first.size()), 0);
        return false;
    }
    return true;
}

bool CDownAgent::RunTransfer() {
    CScopeTrace scope("CDownAgent::RunTransfer", 0);
    CUpdateStager stager(options_.updateFolder);
    if (!stager.Ready()) {
        FetchLog("Cannot make a staging folder in %s", options_.updateFolder.c_str());
        return false;
    }
    // 1. The list, and with a key its signature, before anything else is staged.
    auto ini = FetchFile(updatenames::kUpdateIni);
    if (!ini) return false;
    const std::string keyText = settings::UpdateKey();
    std::optional<std::vector<std::uint8_t>> key;
    if (!keyText.empty()) {
        key = updatesignature::ParsePublicKey(keyText);
        if (!key) {
            FetchLog("UpdateKey is no Ed25519 public key; nothing is fetched");
            return false;
        }
        auto signature = FetchFile(updatenames::kUpdateSig);
        if (!signature || !updatesignature::Verify(ini->first, signature->first, *key)) {
            FetchLog("update.ini is not signed by the update key; the update is refused");
            return false;
        }
    }
    if (!stager.Stage(updatenames::kUpdateIni, ini->first, 0644)) return false;

    // 2. Every listed file.
    unlink((options_.updateFolder + "/" + updatenames::kUpdateDat).c_str());
    auto list = CUpdateList::Load(stager.StagedPath(updatenames::kUpdateIni));
    if (!list) {
        FetchLog("update.ini from the server cannot be read; nothing is updated");
        return false;
    }
    for (const std::string& name : list->files) {
        if (!updatenames::IsSafeFileName(name, options_.ownProgram)) {
            FetchLog("update.ini names a file that cannot be staged; the update is refused");
            return false;
        }
        const std::string* hash = nullptr;
        if (key) {
            auto found = list->sha256.find(name);
            if (found == list->sha256.end()) {
                FetchLog("%s has no signed SHA-256; the update is refused", name.c_str());
                return false;
            }
            hash = &found->second;
        }
        if (!FetchAndStage(stager, name, hash)) return false;
    }
    // 3. The file for the program folder must be one of those just fetched.
    CloseLink();
    if (list->overupdate &&
        std::find(list->files.begin(), list->files.end(), *list->overupdate) == list->files.end()) {
        FetchLog("The [overupdate] file is not among the files fetched; the update is refused");
        return false;
    }
    std::string error;
    if (!stager.Commit(list->overupdate, options_.programFolder, &error)) {
        FETCH_ASSERT(false);
        FetchLog("%s", error.c_str());
        return false;
    }
    FetchTrace("backup update.ini succ！");
    // 4. Only a complete transfer names the new version.
    settings::SetNewVerSion(newestVersion_);
    linkState_ = kFinished;
    FetchLog("Version %s fetched", newestVersion_.c_str());
    if (stop_) stop_();
    return true;
}
