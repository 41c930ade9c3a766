#pragma once

#include "frames/commframe.h"
#include "portwire/udppacket.h"
#include "tools/eiabox/boxoutput.h"
#include "tools/eiabox/eiaboxoptions.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One stand-in line box: everything the program relies on a box to do. It answers finds with
// its name and version, opens its TCP link from its own address when invited, loops keep-alives
// back, answers the domain-name, port status and lock commands (keeping the lock state of its
// ports), reports hook changes, and sends bills for calls: a start bill, interim bills when its
// version is above 19, an end bill. Every bill has its own ulCsn and is sent again until the
// program answers it, across lost links too. Its ports are numbered from 0, and its name and the
// numbers in its bills go out in GBK, as a real box sends them.
class EiaBox {
public:
    using Clock = std::chrono::steady_clock;

    EiaBox(const BoxSpec& spec, const BoxTimings& timings, BoxOutput& out);
    ~EiaBox();
    EiaBox(const EiaBox&) = delete;
    EiaBox& operator=(const EiaBox&) = delete;

    // Binds the box's UDP socket to its own address and port 3618.
    bool Open(std::string& error);
    // Tells what the box is, once its sockets are bound.
    void SayReady();
    const std::string& Name() const { return spec_.name; }
    int UdpFd() const { return udp_; }
    int LinkFd() const { return link_; }
    bool Linked() const { return link_ >= 0; }
    void SetProgram(std::uint32_t ip) { program_ = ip; }

    void OnUdpReadable();
    // A packet from the program, from the box's own socket or the shared broadcast listener.
    void OnHostPacket(const UdpPacket& packet, std::uint32_t senderIp);
    void OnLinkReadable();
    void OnTimer(Clock::time_point now);
    // When OnTimer has something to do next; Clock::time_point::max() when nothing waits.
    Clock::time_point NextDue() const;

    // Commands. false with the reason when the box cannot do it.
    bool StartCall(int port, const std::string& called, std::uint32_t seconds, std::string& error);
    bool Hook(int port, bool offHook, std::string& error);
    void Silence(bool on);
    void Drop();
    bool ResetSelf(std::string& error);
    bool AskResetLink(std::string& error);
    bool Announce(std::string& error);
    void ReportState(std::uint8_t code);
    void ReportPortStatus();
    bool SendTrace(const std::string& text, std::string& error);

private:
    struct ActiveCall {
        int port = 0;
        std::string called;
        std::uint32_t serial = 0;   // ulBillCsn of every bill of the call
        std::uint32_t seconds = 0;  // planned length
        std::chrono::system_clock::time_point startWall;
        Clock::time_point start;
        Clock::time_point nextInterim;
        Clock::time_point end;
    };
    struct PendingBill {
        std::uint32_t csn = 0;
        FrameBytes frame;
        bool sent = false;
        Clock::time_point sentAt;
    };

    // Link and UDP (eiabox.cpp).
    void Connect(std::uint32_t ip, std::uint16_t port);
    void CloseLink(const std::string& why);
    bool SendPacket(std::span<const std::uint8_t> payload);
    void SendUdp(std::uint32_t ip, const std::vector<std::uint8_t>& datagram);
    bool ToProgram(const std::vector<std::uint8_t>& datagram, std::string& error);
    void HandleFrame(std::span<const std::uint8_t> frame);
    void AnswerPortCommand(const CommFrameCmd& cmd, std::span<const std::uint8_t> frame);
    CommFrameLayer3 PortHead() const;
    void Say(char direction, const std::string& text) { out_.Line(spec_.name, direction, text); }

    // Calls and bills (eiaboxcalls.cpp).
    void SendBill(const ActiveCall& call, std::uint8_t flag, std::uint32_t span);
    void EndCall(std::size_t index, std::uint32_t span);
    void FlushBills(Clock::time_point now);
    void AcknowledgeBill(std::uint32_t csn);
    bool CheckPort(int port, std::string& error) const;

    const BoxSpec spec_;
    const BoxTimings timings_;
    BoxOutput& out_;
    int udp_ = -1;
    int link_ = -1;
    std::vector<std::uint8_t> held_;        // bytes of the link not yet cut into packets
    std::optional<std::uint32_t> program_;  // the program's address, from its finds and invites
    std::vector<std::uint8_t> hook_;        // per port: PORT_OFF_HOOK, PORT_ON_HOOK, ...
    std::vector<std::uint8_t> lock_;        // per port: PORT_UNLOCKED or PORT_LOCKED
    bool silenced_ = false;
    bool traceOn_ = false;
    std::uint32_t nextCsn_ = 1;
    std::uint32_t nextSerial_ = 1;
    std::vector<ActiveCall> calls_;    // at most one per port
    std::deque<PendingBill> pending_;  // unanswered bills, oldest first
};
