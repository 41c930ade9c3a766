/*
 * Loads the link library with dlopen, creates its link object with itself as the callback object,
 * forwards the program's requests to the link and passes the link's callbacks to the agent. Every
 * forwarder takes sendLock_ and checks m_pLink, so a failed load or a finished Shutdown leaves
 * them tracing "not ready". Stop only marks stopped_ and calls the optional quit export. Shutdown
 * destroys the link outside the lock and then clears m_pLink. The destructor calls Shutdown before
 * dlclose, so the link object goes before its library's code.
 */
#include "link/cconncntl.h"

#include "common/programpath.h"
#include "common/trace.h"
#include "frames/boxtext.h"
#include "link/cagent.h"
#include "portwire/portwire.h"

#include <cerrno>
#include <dlfcn.h>
#include <thread>

namespace {

// dlopen and dlsym do not set errno reliably; the reason is dlerror's text, traced beside the
// designed line.
void TraceDlError(const char* line) {
    // errno is read before any trace call can change it.
    const int error = errno;
    TraceMsg(1, line, error);
    // dlerror returns null when no loader error is pending, so the second line appears only when
    // there is a reason to show.
    if (const char* text = dlerror()) TraceMsg(1, "COM-CConnCntl: %s", text);
}

}  // namespace

CConnCntl::CConnCntl(CAgent* agent, const std::string& localIp, const std::string& broadcastIp,
                     const std::string& libraryPath)
    : m_pAgent(agent) {
    const std::string path = libraryPath.empty() ? ProgramFolder() + "/" + kPortwireLibraryFile : libraryPath;
    // errno is reset so that the traced value belongs to this load, not to an earlier call.
    errno = 0;
    m_hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hModule == nullptr) {
        TraceDlError("COM-CConnCntl: Load Portwire Dll Fail! error:%d");
        return;
    }
    auto create = reinterpret_cast<PortwireNewFunc>(dlsym(m_hModule, "PortwireNew"));
    if (create == nullptr) {
        TraceDlError("COM-CConnCntl: locate DllFunc: PortwireNew Fail! error:%d");
        // m_hModule stays open and is closed by the destructor; m_pLink stays null, so Ready is
        // false.
        return;
    }
    // errno is reset again so that the value traced on failure comes from the creation call.
    errno = 0;
    m_pLink = create(this, localIp.c_str());
    if (m_pLink == nullptr) {
        TraceMsg(1, "COM-CConnCntl: Create Portwire Object Fail! error:%d", errno);
        return;
    }
    if (!broadcastIp.empty()) {
        auto setBroadcast =
            reinterpret_cast<PortwireSetBroadcastFunc>(dlsym(m_hModule, "PortwireSetBroadcast"));
        // A missing export and a return other than 1 both count as refused; construction still
        // succeeds with the link's own broadcast address.
        if (setBroadcast == nullptr || setBroadcast(m_pLink, broadcastIp.c_str()) != 1)
            TraceAlways("COM-CConnCntl: broadcast address %s not taken", broadcastIp.c_str());
    }
    TraceMsg(1, "COM-CConnCntl: Load Portwire Dll Succ!");
}

CConnCntl::~CConnCntl() {
    // Shutdown runs first so the link object is destroyed while the library code it runs is still
    // loaded.
    Shutdown();
    if (m_hModule == nullptr) return;
    if (dlclose(m_hModule) == 0) {
        TraceMsg(1, "COM-CConnCntl: Unload Portwire Dll Succ!");
    } else {
        TraceDlError("COM-CConnCntl: Unload Portwire Dll Fail! error:%d");
    }
    m_hModule = nullptr;
}

void CConnCntl::Stop() {
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    // The flag is set even without a link, so a MainProcRun that comes after this returns 1
    // without entering the loop.
    stopped_ = true;
    if (m_hModule == nullptr || m_pLink == nullptr) return;
    // A library without the stop export ends its loop only inside PortwireDel.
    if (auto quit = reinterpret_cast<PortwireQuitFunc>(dlsym(m_hModule, "PortwireQuit"))) quit(m_pLink);
}

void CConnCntl::Shutdown() {
    {
        std::lock_guard<std::recursive_mutex> guard(sendLock_);
        // The flag is set in its own scope so the lock is released before destroy, which may wait
        // for the loop.
        stopped_ = true;
    }
    if (m_hModule == nullptr || m_pLink == nullptr) return;
    auto destroy = reinterpret_cast<PortwireDelFunc>(dlsym(m_hModule, "PortwireDel"));
    if (destroy == nullptr) {
        TraceDlError("COM-CConnCntl: locate DllFunc: PortwireDel Fail! error:%d");
        return;
    }
    // Not under sendLock_: the loop's last callbacks may still send while PortwireDel waits
    // for it. Sends that come after see no link.
    LinkModule* link = m_pLink;
    destroy(link);
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    // m_pLink is cleared only after destroy returns, so sends made by the loop's last callbacks
    // during PortwireDel still find it.
    m_pLink = nullptr;
}

int CConnCntl::MainProcRun(std::chrono::milliseconds entryDelay) {
    LinkModule* link = nullptr;
    bool stopped = false;
    {
        // The link and flag are copied under the lock, and the loop then runs without it, so sends
        // from other threads are not shut out for the loop's whole run.
        std::lock_guard<std::recursive_mutex> guard(sendLock_);
        link = m_pLink;
        stopped = stopped_;
    }
    if (link == nullptr) {
        TraceMsg(1, "COM-MainProcRun: Portwire module is not ready");
        // A return of 0 means there is no link and 1 means Stop came first; any other value is
        // what the link loop itself returns.
        return 0;
    }
    if (stopped) return 1;
    if (entryDelay.count() > 0) std::this_thread::sleep_for(entryDelay);
    return link->MainProcRun();
}

void CConnCntl::FindReq(const char* name) {
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    if (m_pLink == nullptr) {
        TraceMsg(1, "COM-FindReq: Portwire module is not ready");
        return;
    }
    // A null or empty name goes to the link unchanged; only a real name is converted from UTF-8 to
    // the box text.
    if (name == nullptr || name[0] == '\0') {
        m_pLink->FindReq(name);
        return;
    }
    m_pLink->FindReq(Utf8ToBoxText(name).c_str());
}

void CConnCntl::InviteConnect(std::uint16_t connNo) {
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    if (m_pLink == nullptr) {
        TraceMsg(1, "COM-InviteConnect: Portwire module is not ready");
        return;
    }
    m_pLink->InviteConnect(connNo);
}

void CConnCntl::FrameSend(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) {
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    if (m_pLink == nullptr) {
        TraceMsg(1, "COM-FrameSend: Portwire module is not ready");
        return;
    }
    m_pLink->FrameSend(connNo, frame, length);
}

bool CConnCntl::LoopStats(std::uint64_t& passes, std::int64_t& longestBusyUs) {
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    if (m_pLink == nullptr) return false;
    // The export is looked up each time, and a library without it reports false, just as a missing
    // link does.
    auto stats = reinterpret_cast<PortwireLoopStatsFunc>(dlsym(m_hModule, "PortwireLoopStats"));
    return stats != nullptr && stats(m_pLink, &passes, &longestBusyUs) == 1;
}

void CConnCntl::OnFind(const char* name, std::uint16_t connNo, std::uint8_t middleFrame) {
    // A null name becomes empty text; the converted UTF-8 text is what both the trace and the
    // agent get.
    const std::string text = BoxTextToUtf8(name != nullptr ? name : "");
    TraceMsg(1, "COM-OnFind: find eia:%s, conn_no:%d, support_middel_frame:%d", text.c_str(), connNo,
             middleFrame);
    // m_pAgent may be null; each callback then only traces, or does nothing.
    if (m_pAgent != nullptr) m_pAgent->OnFind(text.c_str(), connNo, middleFrame);
}

void CConnCntl::OnConnect(std::uint16_t connNo) {
    TraceMsg(1, "COM-OnConnect: conn_no:%d connected", connNo);
    if (m_pAgent != nullptr) m_pAgent->OnConnect(connNo);
}

void CConnCntl::OnBreak(const char* name) {
    const std::string text = BoxTextToUtf8(name != nullptr ? name : "");
    TraceMsg(1, "COM-OnBreak: eia:%s lose connect", text.c_str());
    if (m_pAgent != nullptr) m_pAgent->OnBreak(text.c_str());
}

// The name and code are not used; the agent is told only that a reset happened.
void CConnCntl::OnReset(const char*, int) {
    if (m_pAgent != nullptr) m_pAgent->OnReset();
}

void CConnCntl::OnRecvFrame(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) {
    if (m_pAgent != nullptr) m_pAgent->OnRecvFrame(connNo, frame, length);
}
