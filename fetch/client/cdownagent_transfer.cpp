/*
 * Fetches an update from the download server over one TCP link and lays it down through a
 * CUpdateStager. Connect opens the link and registers it with the reactor. Frames arriving on the
 * reactor thread reach OnReceiveFrame, which hands file answers to the answers_ slot that
 * FetchFile waits on after sending each request. RunTransfer fetches update.ini first, then its
 * signature when an update key is set, then every listed file, and commits only after all of them.
 * Any failure before the commit returns false, and the stager removes what it staged when it goes
 * out of scope.
 */
#include "fetch/client/cdownagent.h"

#include "common/settings.h"
#include "fetch/client/cupdatelist.h"
#include "fetch/client/cupdatestager.h"
#include "fetch/client/updatenames.h"
#include "fetch/client/updatesignature.h"
#include "fetch/frame/clink.h"
#include "fetch/include/cfilerecord.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/protocol.h"
#include "fetch/module/moduleids.h"
#include "fetch/util/cscopetrace.h"
#include "fetch/util/fetchoutput.h"
#include "fetch/zipdata/czipdata.h"

#include <ace/Reactor.h>
#include <ace/SOCK_Connector.h>
#include <algorithm>
#include <unistd.h>

// The TCP side of the download agent: the link to the server and the transfer of an update.

bool CDownAgent::Connect() {
    // An open link is reused. With no server address no attempt is made, and the result is false
    // unless a link is already open.
    if (connected_ || serverAddress_ == 0) return connected_;
    // Drops any half-made link from an earlier attempt before a new one replaces link_.
    CloseLink();
    // keep is true, so CLink::Deliver leaves each delivered message to OnReceiveFrame, which takes
    // ownership of it.
    link_ = new CLink(serverPort_, this, true);
    linkBroken_ = false;
    ACE_INET_Addr server(serverPort_, serverAddress_);
    ACE_INET_Addr local(ownPort_, localAddress_.empty() ? "0.0.0.0" : localAddress_.c_str());
    ACE_SOCK_Connector connector;
    linkState_ = kConnecting;
    // Connect without blocking and wait in short slices, so that a stop is not held up.
    const ACE_Time_Value now(ACE_Time_Value::zero);
    // The zero timeout makes the connect non-blocking, so it usually returns with EWOULDBLOCK or
    // EINPROGRESS and is finished below. The last argument asks for address reuse on the local
    // port.
    int r = connector.connect(link_->Stream(), server, &now, local, 1);
    if (r != 0 && errno != EWOULDBLOCK && errno != EINPROGRESS) {
        // The own port may still be held by the last link's closing; any port will do then.
        r = connector.connect(link_->Stream(), server, &now, ACE_Addr::sap_any, 1);
    }
    // Only a connect still in progress is waited for; an outright failure falls straight through
    // to the check below.
    if (r != 0 && (errno == EWOULDBLOCK || errno == EINPROGRESS)) {
        const auto deadline = std::chrono::steady_clock::now() + options_.connectTimeout;
        const ACE_Time_Value slice(0, 100000);
        // Each complete() call waits at most 100 ms, so a stop or the deadline ends the wait
        // within about one slice. For example, a 5 s connectTimeout allows about 50 slices.
        while (r != 0 && !answers_.Stopping() && std::chrono::steady_clock::now() < deadline) {
            r = connector.complete(link_->Stream(), nullptr, &slice);
            // ETIME and EWOULDBLOCK mean the connect is still pending; any other error ends the
            // wait with r still non-zero.
            if (r != 0 && errno != ETIME && errno != EWOULDBLOCK) break;
        }
    }
    // Reached on a refused connect, a stop or an expired deadline; the half-made link is
    // discarded.
    if (r != 0) {
        FETCH_ASSERT(false);
        CloseLink();
        return false;
    }
    link_->SetRemote(server);
    // Without the reactor's read watch no frame would ever reach OnReceiveFrame, so a failed
    // registration counts as a failed connect.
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

// Removes the link from the reactor before deleting it. DONT_CALL keeps the reactor from calling
// handle_close, so a deliberate close is not reported through OnLinkBroken.
void CDownAgent::CloseLink() {
    if (link_ != nullptr) {
        if (Reactor() != nullptr)
            Reactor()->remove_handler(link_,
                                      ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
        delete link_;
        link_ = nullptr;
    }
    connected_ = false;
    // A later close never turns kFinished back into kNoLink, so a completed transfer stays marked
    // as such.
    if (linkState_ != kFinished) linkState_ = kNoLink;
}

void CDownAgent::OnReceiveFrame(CModuleMsg* raw) {
    // The message was allocated by CLink::Deliver; the unique_ptr frees it on every return path.
    std::unique_ptr<CModuleMsg> msg(raw);
    CPacket packet;
    // A frame that does not parse is dropped and leaves the waiting request untouched.
    if (packet.Read(msg->data) != CPacket::Parse::Ok) return;
    if (packet.FindRaw(proto::kTagCompressed)) {
        // The unpacked packet is bounded by the same limit as a file answer frame. It replaces the
        // compressed wrapper before its command is checked.
        auto inner = CZipdata::DecompressPacket(packet, proto::kMaxFileAnswer);
        if (!inner) {
            FetchTrace("A compressed packet from the server could not be unpacked; dropped");
            return;
        }
        packet = std::move(*inner);
    }
    // Keep-alives and anything but a file answer never take the place of the answer awaited.
    if (packet.Command() != proto::kCmdFileAnswer) return;
    // Offer refuses an answer nobody is waiting for, such as one arriving after a timeout; that
    // answer is only logged.
    if (!answers_.Offer(std::move(packet))) FetchTrace("A file answer nobody waited for; dropped");
}

// Runs when the link fails. MarkBroken lets a FetchFile blocked in WaitFor end with Broken rather
// than wait out answerTimeout.
void CDownAgent::OnLinkBroken(CLink*) {
    linkBroken_ = true;
    answers_.MarkBroken();
}

// Sends one file request and blocks until its answer, a timeout, a broken link or a stop. It
// returns the content and the server's file record, or nullopt.
std::optional<std::pair<std::vector<std::uint8_t>, CFileRecord>> CDownAgent::FetchFile(
    const std::string& name) {
    // A link marked broken fails every request at once, even while connected_ is still set.
    if (!connected_ || link_ == nullptr || linkBroken_) return std::nullopt;
    CFileRecord request;
    request.name = name;
    CPacket packet(proto::kCmdFileRequest, CPacket::NextSerial());
    packet.AddRaw(proto::kTagFileRecord, request.Encode());
    CModuleMsg msg(CModuleMsg::kNetworkPdu, moduleids::kClient, moduleids::kClient);
    msg.data = packet.Bytes();
    msg.viaLink = 1;
    // Armed before the request goes out, because the answer can reach OnReceiveFrame on the
    // reactor thread before WaitFor is entered. Otherwise it would be dropped as unexpected.
    answers_.Arm();
    // A failed send closes the link, so later requests fail at the check above.
    if (!TransOnNetwork(msg)) {
        CloseLink();
        return std::nullopt;
    }
    CPacket answer;
    switch (answers_.WaitFor(options_.answerTimeout, &answer)) {
        case CAnswerSlot::Wait::Answer:
            break;
        // Besides failing this request, a timeout calls stop_ when one is set.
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
    // A result of 1 counts as a refusal from the server. A missing result, missing content,
    // missing record or undecodable record is treated the same way.
    if (!result || *result == 1 || !content || !record) {
        FETCH_ASSERT(false);
        FetchLog("The download server has no usable answer for %s", name.c_str());
        return std::nullopt;
    }
    // Keeps an answer meant for some other request from being taken for this one.
    if (record->name != name) {
        FetchLog("The download server answered %s with another file; refused", name.c_str());
        return std::nullopt;
    }
    // The content is copied out of the packet into the returned vector.
    return std::make_pair(std::vector<std::uint8_t>(content->begin(), content->end()), *record);
}

// With sha256 null the content is staged unchecked. Otherwise its lower-case hex digest must equal
// the listed text exactly, so an upper-case entry in [sha256] fails the comparison.
bool CDownAgent::FetchAndStage(CUpdateStager& stager, const std::string& name, const std::string* sha256) {
    auto file = FetchFile(name);
    if (!file) return false;
    if (sha256 != nullptr && updatesignature::Sha256Hex(file->first) != *sha256) {
        FetchLog("%s does not match its signed SHA-256; the update is refused", name.c_str());
        return false;
    }
    // The record's number supplies the permission bits: for example, 0777 becomes 0755 and 0
    // becomes 0644.
    if (!stager.Stage(name, file->first, CUpdateStager::UsableMode(file->second.number))) {
        FetchLog("写文件失败%s,need len is %d,acct len is %d，退出", name.c_str(),
                 static_cast<int>(file->first.size()), 0);
        return false;
    }
    return true;
}

// Returns true only after every file is committed and the new version is recorded.
bool CDownAgent::RunTransfer() {
    CScopeTrace scope("CDownAgent::RunTransfer", 0);
    // The stager is a local, so every early return below destroys it, and its destructor removes
    // the private staging folder with whatever was staged.
    CUpdateStager stager(options_.updateFolder);
    if (!stager.Ready()) {
        FetchLog("Cannot make a staging folder in %s", options_.updateFolder.c_str());
        return false;
    }
    // 1. The list, and with a key its signature, before anything else is staged.
    auto ini = FetchFile(updatenames::kUpdateIni);
    if (!ini) return false;
    // An empty UpdateKey means unsigned updates: no signature is fetched and no file hash is
    // required.
    const std::string keyText = settings::UpdateKey();
    std::optional<std::vector<std::uint8_t>> key;
    if (!keyText.empty()) {
        key = updatesignature::ParsePublicKey(keyText);
        if (!key) {
            FetchLog("UpdateKey is no Ed25519 public key; nothing is fetched");
            return false;
        }
        auto signature = FetchFile(updatenames::kUpdateSig);
        // A missing signature file fails in the same way as a signature that does not verify.
        if (!signature || !updatesignature::Verify(ini->first, signature->first, *key)) {
            FetchLog("update.ini is not signed by the update key; the update is refused");
            return false;
        }
    }
    // update.ini always gets mode 0644, whatever record the server sent with it.
    if (!stager.Stage(updatenames::kUpdateIni, ini->first, 0644)) return false;

    // 2. Every listed file.
    unlink((options_.updateFolder + "/" + updatenames::kUpdateDat).c_str());
    // Read from the staged copy, which holds exactly the bytes verified above.
    auto list = CUpdateList::Load(stager.StagedPath(updatenames::kUpdateIni));
    if (!list) {
        FetchLog("update.ini from the server cannot be read; nothing is updated");
        return false;
    }
    for (const std::string& name : list->files) {
        // A single name that IsSafeFileName rejects refuses the whole update, before that file is
        // fetched.
        if (!updatenames::IsSafeFileName(name, options_.ownProgram)) {
            FetchLog("update.ini names a file that cannot be staged; the update is refused");
            return false;
        }
        const std::string* hash = nullptr;
        // With a key, every listed file needs an entry in [sha256]; one without an entry refuses
        // the update.
        if (key) {
            auto found = list->sha256.find(name);
            if (found == list->sha256.end()) {
                FetchLog("%s has no signed SHA-256; the update is refused", name.c_str());
                return false;
            }
            hash = &found->second;
        }
        // Files are fetched in list order, and the first failure stops the transfer with nothing
        // committed.
        if (!FetchAndStage(stager, name, hash)) return false;
    }
    // 3. The file for the program folder must be one of those just fetched.
    CloseLink();
    // Checked before committing, so a bad [overupdate] name leaves the update folder untouched.
    if (list->overupdate &&
        std::find(list->files.begin(), list->files.end(), *list->overupdate) == list->files.end()) {
        FetchLog("The [overupdate] file is not among the files fetched; the update is refused");
        return false;
    }
    std::string error;
    // Commit moves the staged files into place; on failure its error text is logged as it is.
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
    // stop_ is called on success, as well as on an answer timeout.
    if (stop_) stop_();
    return true;
}
