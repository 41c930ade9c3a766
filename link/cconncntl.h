#pragma once

#include "portwire/cportwirecallback.h"
#include "portwire/linkmodule.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class CAgent;

// Binds the program to the link library at run time: loads libportwire.so, creates its link
// object with this object as the callback object, forwards the program's requests to it and
// passes the link's callbacks on to the agent.
//
// Without the library (missing file, missing export, failed creation) the program runs on
// without box links: every forwarder writes its "not ready" trace line and does nothing.
//
// FindReq, InviteConnect and FrameSend are called from the listener thread (inside callbacks)
// and from the GUI thread; sendLock_ lets one of them reach the link at a time, so the frames of
// one thread never interleave with those of the other.
//
// Box names cross here: the link carries them in GBK, the program works in UTF-8.
class CConnCntl : public CPortwireCallBack {
public:
    // libraryPath empty: libportwire.so in the program folder. broadcastIp goes to the link
    // right after it is created (empty keeps the link's default).
    CConnCntl(CAgent* agent, const std::string& localIp, const std::string& broadcastIp = std::string(),
              const std::string& libraryPath = std::string());
    virtual ~CConnCntl();
    CConnCntl(const CConnCntl&) = delete;
    CConnCntl& operator=(const CConnCntl&) = delete;

    bool Ready() const { return m_pLink != nullptr; }

    // Runs the link loop on the calling thread until Stop or Shutdown; returns at once without a
    // link or once Stop was called. entryDelay (tests) pauses between taking the link and
    // entering its loop, the moment a shutdown is most likely to find the thread.
    int MainProcRun(std::chrono::milliseconds entryDelay = std::chrono::milliseconds(0));
    void FindReq(const char* name);
    void InviteConnect(std::uint16_t connNo);
    void FrameSend(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length);
    // The link loop's passes and longest busy stretch since the last call; false without a
    // link or with a library that does not count them.
    bool LoopStats(std::uint64_t& passes, std::int64_t& longestBusyUs);

    // Tells the link loop to end, whether it is running yet or not; MainProcRun then returns
    // soon, or at once when it comes later. The owner joins the listener thread after this and
    // before Shutdown, so the loop never runs on a destroyed link.
    void Stop();
    // Destroys the link object (PortwireDel stops a loop still running and waits for it). Must
    // not be called from the listener thread. Later sends write "not ready".
    void Shutdown();

    void OnFind(const char* name, std::uint16_t connNo, std::uint8_t middleFrame) override;
    void OnConnect(std::uint16_t connNo) override;
    void OnBreak(const char* name) override;
    void OnReset(const char* name, int code) override;
    void OnRecvFrame(std::uint16_t connNo, const std::uint8_t* frame, std::uint16_t length) override;

private:
    CAgent* m_pAgent;
    LinkModule* m_pLink = nullptr;   // guarded by sendLock_; written by the constructor and Shutdown
    void* m_hModule = nullptr;       // dlopen handle
    std::recursive_mutex sendLock_;  // serialises FindReq, InviteConnect and FrameSend
    bool stopped_ = false;           // guarded by sendLock_: Stop was called
};
