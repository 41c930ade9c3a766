/*
 * Runs as a module with two timers and one UDP socket. The query timer sends version queries to
 * the configured download server; handle_input on the reactor thread admits only that server's
 * datagrams and posts them, and DefaultMsgProc parses them under stateLock_, where OnVersionAnswer
 * records a newer version. The transfer timer then connects and runs the transfer under the same
 * lock, closing the link when it fails. stop_ is called when no newer version exists, when the
 * link is finished, or when the queries give up.
 */
#include "fetch/client/cdownagent.h"

#include "common/settings.h"
#include "fetch/client/localaddress.h"
#include "fetch/client/updatenames.h"
#include "fetch/frame/clink.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/cversionrecord.h"
#include "fetch/include/protocol.h"
#include "fetch/module/moduleids.h"
#include "fetch/util/cscopetrace.h"
#include "fetch/util/fetchoutput.h"
#include "fetch/zipdata/czipdata.h"

#include <ace/Log_Msg.h>
#include <ace/Reactor.h>
#include <cctype>
#include <netdb.h>

namespace {

// Casting to unsigned char keeps std::toupper defined for bytes above 127.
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
    // An empty host is refused before getaddrinfo; a failed lookup or an empty result gives 0,
    // read by callers as unresolved.
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    // Only the first result is used, turned to host order as serverAddress_ is kept.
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
    // Ports outside 1..65525 fall back to 4965; the own port is ten above, e.g. 4965 gives 4975,
    // and the upper bound keeps that within 65535.
    serverPort_ = static_cast<std::uint16_t>(port > 0 && port < 65526 ? port : 4965);
    ownPort_ = static_cast<std::uint16_t>(serverPort_ + 10);
    // "0" means no server configured; an unparsable address also leaves serverAddress_ at 0 but is
    // logged.
    if (server != "0") {
        serverAddress_ = ParseDottedAddress(server);
        if (serverAddress_ == 0)
            FetchLog("DownSvrAddress %s is no IPv4 address; nothing is asked", server.c_str());
    }
    ReadSwitches();
    // The local address is chosen against the server address, 0 included; an empty result only
    // asserts and construction carries on.
    localAddress_ = SelectLocalAddress(serverAddress_);
    if (localAddress_.empty()) FETCH_ASSERT(false);
    SetLogRecordAddress(ParseDottedAddress(localAddress_));
    // The default host is looked up and stored in settings only; serverAddress_ stays 0, so this
    // run sends no query.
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
    // An unresolved default host stores nothing.
    if (!FETCH_ASSERT(address != 0)) return;
    settings::SetDownPort(4965);
    settings::SetDownSvrAddress(DottedAddress(address));
}

bool CDownAgent::Startup() {
    // Each timer's act is the address of its own id field, which OnTimer compares to tell the two
    // apart.
    queryTimer_ = ScheduleTimer(static_cast<unsigned>(options_.queryPeriod.count()), &queryTimer_);
    transferTimer_ = ScheduleTimer(static_cast<unsigned>(options_.transferPeriod.count()), &transferTimer_);
    ACE_INET_Addr own(ownPort_);
    // If the port cannot be opened, both timers are cancelled so no tick runs for a module that
    // reports failure.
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
    // A registration failure is only logged; true is returned either way.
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
        // DONT_CALL keeps the reactor from calling handle_close during the removal.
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
    // Once a newer version is known, queries stop and the counter no longer grows.
    if (newerKnown_) return;
    // The counter is checked before it is raised: the seventh tick sees 6 and gives up, and each
    // later tick calls stop_ again and still sends a query.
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
    // Link messages of proto::kCompressFrom bytes or more go out compressed when they parse as a
    // packet and compress; otherwise the original bytes are sent.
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
    // A partial send counts as failure and is only traced.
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
    // An empty datagram or a receive error is dropped; returning 0 keeps the handler registered.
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
    // Parsing is left to DefaultMsgProc after Post, not done on the reactor thread.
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
    // The recursive lock serialises answer handling with the transfer in TransferTick.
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
    // Versions compare as upper-cased strings, byte by byte: "V2.10" sorts below "V2.9", so that
    // pair reads as no newer version and stop_ is called.
    if (newest <= current) {
        FetchTrace("No newer version than %s", record->current.c_str());
        if (stop_) stop_();
        return;
    }
    // A non-zero flag drops the answer and restarts the give-up count.
    if (record->flag != 0) {
        queryCounter_ = 0;
        return;
    }
    // The original spelling, not the upper-cased one, is checked and kept.
    if (!updatenames::IsSafeVersion(record->newest)) {
        FetchLog("The server named an unusable version; ignored");
        return;
    }
    newestVersion_ = record->newest;
    newerKnown_ = true;
}

void CDownAgent::TransferTick() {
    // Nothing happens until a newer version is known, and no second transfer starts while busy_ is
    // set.
    if (!newerKnown_ || busy_) return;
    // A finished link means the work is done; the tick asks the service to stop.
    if (linkState_ == kFinished) {
        if (stop_) stop_();
        return;
    }
    // Connecting happens before the lock is taken; a failed connect waits for the next tick.
    if (!connected_ && !Connect()) return;
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(stateLock_);
    busy_ = true;
    const bool done = RunTransfer();
    busy_ = false;
    // A failed transfer closes the link before the next tick tries again.
    if (!done) CloseLink();
}
