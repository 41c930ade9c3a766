#pragma once

#include "fetch/frame/cframeassembler.h"

#include <ace/Event_Handler.h>
#include <ace/INET_Addr.h>
#include <ace/SOCK_Stream.h>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

class CLinkOwner;

// The TCP link to the download server: cuts the received stream into packets and hands each to
// its owner; sends small packets at once and large ones (or any while a large one is still
// going out) through a queue of pending writes that the reactor drains as the socket can take
// them.
class CLink : public ACE_Event_Handler {
public:
    // keep: the owner keeps delivered messages, and sends up to 10 MiB go out directly.
    CLink(std::uint16_t linkId, CLinkOwner* owner, bool keep);
    ~CLink() override;
    CLink(const CLink&) = delete;
    CLink& operator=(const CLink&) = delete;

    ACE_SOCK_Stream& Stream() { return stream_; }
    // Remembers the peer's address for deliveries and texts (after the connect).
    void SetRemote(const ACE_INET_Addr& remote) { remote_ = remote; }

    bool Send(std::span<const std::uint8_t> bytes);
    bool Broken() const { return broken_; }
    std::size_t PendingWrites();

    ACE_HANDLE get_handle() const override;
    int handle_input(ACE_HANDLE handle) override;
    int handle_output(ACE_HANDLE handle) override;
    int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;

    static constexpr std::size_t kMaxPending = 1024;

private:
    void MarkBroken();
    void Deliver(std::vector<std::uint8_t>&& frame);
    // Sends what the pending queue holds: -1 broken, 0 all sent, 1 the socket takes no more for
    // now. Makes no reactor call, so that it may run under the send lock from either thread.
    int ProcessPendingWrite();

    const std::uint16_t linkId_;
    CLinkOwner* const owner_;
    const bool keep_;
    ACE_SOCK_Stream stream_;
    ACE_INET_Addr remote_;

    std::mutex receiveLock_;  // the assembler
    CFrameAssembler assembler_;

    std::mutex sendLock_;                            // everything below
    std::deque<std::vector<std::uint8_t>> pending_;  // the front one is being written
    std::size_t frontSent_ = 0;

    std::atomic<bool> broken_{false};
    std::atomic<bool> closed_{false};
};
