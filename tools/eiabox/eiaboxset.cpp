/*
 * Holds every box of a run and drives them all from one poll loop. Each turn of Run runs the
 * queued command lines and builds a poll set of the listener, the input and each box's two
 * sockets. It then waits until the next due time, capped at one second, dispatches readable
 * sockets and fires the timers of boxes that are due. Lines come first from AddScript and then
 * from the input through ReadInput. Wait and waitlink hold the queue through pausedUntil_ and
 * waitingFor_. Open must succeed before Run.
 */
#include "tools/eiabox/eiaboxset.h"

#include "portwire/netutil.h"
#include "portwire/udppacket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// One box is made per spec, in order, sharing the timings and output. When a program address was
// given, every box gets it.
EiaBoxSet::EiaBoxSet(const EiaBoxOptions& options, BoxOutput& out) : out_(out) {
    for (const BoxSpec& spec : options.boxes) {
        boxes_.push_back(std::make_unique<EiaBox>(spec, options.timings, out));
        if (options.program) boxes_.back()->SetProgram(*options.program);
    }
}

// The listener opens first and then each box in turn. The first failure returns at once, so the
// ready lines are printed only when the whole set is open.
bool EiaBoxSet::Open(std::string& error) {
    int code = 0;
    // Every box program on the machine shares the wildcard port, so each hears the broadcasts.
    listener_ = OpenUdpSocket(0, kBoxUdpPort, false, true, code);
    if (listener_ < 0) {
        error = std::string("cannot listen on port 3618: ") + std::strerror(code);
        return false;
    }
    for (auto& box : boxes_) {
        if (!box->Open(error)) return false;
    }
    for (auto& box : boxes_) box->SayReady();
    return true;
}

void EiaBoxSet::AddScript(const std::vector<std::string>& lines) {
    // Lines appended here run ahead of any input line, because input is only read into script_
    // while the queue is empty.
    script_.insert(script_.end(), lines.begin(), lines.end());
}

// A linear search by exact name. Names are unique, because ParseEiaBoxOptions refuses duplicates;
// nullptr means no box has that name.
EiaBox* EiaBoxSet::Box(const std::string& name) {
    for (auto& box : boxes_) {
        if (box->Name() == name) return box.get();
    }
    return nullptr;
}

int EiaBoxSet::Run(int inputFd) {
    inputFd_ = inputFd;
    while (!quit_ && stop_ == 0) {
        RunScript(Clock::now());
        if (quit_) break;
        // Slots: listener, input (only while no script line waits), then per box UDP and link.
        std::vector<pollfd> fds;
        std::vector<EiaBox*> owners;
        fds.push_back({listener_, POLLIN, 0});
        owners.push_back(nullptr);
        // Input is not read while lines wait or a pause runs. A -1 descriptor is ignored by poll,
        // and it keeps slot 1 for the input, so the box slots always start at 2.
        const bool wantInput = inputFd_ >= 0 && script_.empty() && !pausedUntil_;
        fds.push_back({wantInput ? inputFd_ : -1, POLLIN, 0});
        owners.push_back(nullptr);
        for (auto& box : boxes_) {
            // Box k gets UDP at slot 2+2k and its link at 3+2k, which is what the even/odd test
            // below relies on.
            fds.push_back({box->UdpFd(), POLLIN, 0});
            owners.push_back(box.get());
            fds.push_back({box->LinkFd(), POLLIN, 0});
            owners.push_back(box.get());
        }
        // Bounded, so an end signal that lands just before the wait is still seen soon.
        int timeout = 1000;
        const Clock::time_point due = NextDue();
        if (due != Clock::time_point::max()) {
            // Rounding up avoids waking a millisecond early and spinning. A due time 250.3 ms away
            // gives 251, and an overdue one gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, timeout));
        }
        out_.Flush();
        // EINTR, as from a signal, is not an error; the loop condition then looks at stop_ again.
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::fprintf(stderr, "eiabox: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[0].revents != 0) OnListenerReadable();
        if (fds[1].revents != 0) ReadInput();
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            // Even slots are UDP, odd ones the link; a link may have closed while handling its UDP.
            if (i % 2 == 0) {
                owners[i]->OnUdpReadable();
            } else if (owners[i]->LinkFd() == fds[i].fd) {
                owners[i]->OnLinkReadable();
            }
        }
        const Clock::time_point now = Clock::now();
        for (auto& box : boxes_) {
            // Timers run after all I/O, using one now for every box.
            if (box->NextDue() <= now) box->OnTimer(now);
        }
    }
    // failed_ is set by any failed command or a waitlink that timed out, but a failed command does
    // not stop the script.
    return failed_ ? 1 : 0;
}

EiaBoxSet::Clock::time_point EiaBoxSet::NextDue() const {
    Clock::time_point due = pausedUntil_.value_or(Clock::time_point::max());
    for (const auto& box : boxes_) due = std::min(due, box->NextDue());
    // A box waited for may link at any moment; look again soon.
    if (waitingFor_ != nullptr) due = std::min(due, Clock::now() + std::chrono::milliseconds(50));
    return due;
}

// One datagram is read per readiness without blocking. Only well-formed finds reach the boxes,
// each with the sender's address in network order.
void EiaBoxSet::OnListenerReadable() {
    std::uint8_t buffer[kUdpMaxDatagram];
    sockaddr_in sender{};
    socklen_t length = sizeof(sender);
    const ssize_t n = recvfrom(listener_, buffer, sizeof(buffer), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&sender), &length);
    if (n <= 0) return;
    const UdpDecode decoded = DecodeHostPacket({buffer, static_cast<std::size_t>(n)});
    // Only finds are broadcast; anything else addressed to no box of ours is not for us.
    if (decoded.status != UdpStatus::Ok || decoded.packet.code != kCmdFind) return;
    for (auto& box : boxes_) box->OnHostPacket(decoded.packet, sender.sin_addr.s_addr);
}

// Input is split at newlines, and a partial line is held until the rest arrives: "call A 0 1
// 5\nwai" queues one line and holds "wai".
void EiaBoxSet::ReadInput() {
    char buffer[4096];
    const ssize_t n = read(inputFd_, buffer, sizeof(buffer));
    if (n <= 0) {
        // EINTR and EAGAIN are passed over. Any other error is handled like end of input, so a
        // final unterminated line is still queued and the input slot is then polled as -1.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // End of input: the boxes keep running until quit or a signal.
        if (!inputHeld_.empty()) script_.push_back(inputHeld_);
        inputHeld_.clear();
        inputFd_ = -1;
        return;
    }
    inputHeld_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end = 0;
    while ((end = inputHeld_.find('\n')) != std::string::npos) {
        script_.push_back(inputHeld_.substr(0, end));
        inputHeld_.erase(0, end + 1);
    }
}

// A waitlink is settled first: linking clears it, and a passed deadline fails the run and quits.
// Otherwise the queue is held. Lines then run until the queue is empty, a new pause starts or quit
// is asked.
void EiaBoxSet::RunScript(Clock::time_point now) {
    if (waitingFor_ != nullptr) {
        if (waitingFor_->Linked()) {
            waitingFor_ = nullptr;
            pausedUntil_.reset();
        } else if (now >= *pausedUntil_) {
            std::fprintf(stderr, "eiabox: %s did not link in time\n", waitingFor_->Name().c_str());
            failed_ = true;
            quit_ = true;
            return;
        } else {
            return;
        }
    }
    if (pausedUntil_ && now < *pausedUntil_) return;
    pausedUntil_.reset();
    while (!script_.empty() && !pausedUntil_ && !quit_) {
        const std::string line = script_.front();
        script_.pop_front();
        // The count runs across the scenario file and the input, blank and comment lines included,
        // so messages number the lines in the order they ran.
        ++lineNumber_;
        if (!Execute(line)) failed_ = true;
    }
}

bool EiaBoxSet::Execute(const std::string& line) {
    using V = BoxCommand::Verb;
    std::string error;
    const auto command = ParseBoxCommand(line, error);
    if (!command) {
        std::fprintf(stderr, "eiabox: line %zu: %s\n", lineNumber_, error.c_str());
        return false;
    }
    if (command->verb == V::Nothing) return true;
    if (command->verb == V::Quit) {
        quit_ = true;
        return true;
    }
    const auto pause =
        std::chrono::milliseconds(static_cast<long long>(std::llround(command->seconds * 1000)));
    if (command->verb == V::Wait) {
        // The pause counts from now, when the line runs, not from the now passed to RunScript.
        pausedUntil_ = Clock::now() + pause;
        return true;
    }
    EiaBox* box = Box(command->box);
    if (box == nullptr) {
        std::fprintf(stderr, "eiabox: line %zu: no box named %s\n", lineNumber_, command->box.c_str());
        return false;
    }
    bool done = true;
    switch (command->verb) {
        case V::Call:
            done = box->StartCall(command->port, command->called,
                                  static_cast<std::uint32_t>(command->seconds), error);
            break;
        case V::OffHook:
        case V::OnHook:
            done = box->Hook(command->port, command->verb == V::OffHook, error);
            break;
        case V::Silence:
        case V::Resume:
            // Silence, resume and drop report no error, so they always count as done.
            box->Silence(command->verb == V::Silence);
            break;
        case V::Drop:
            box->Drop();
            break;
        case V::Reset:
            done = box->ResetSelf(error);
            break;
        case V::ResetLink:
            done = box->AskResetLink(error);
            break;
        case V::Announce:
            done = box->Announce(error);
            break;
        case V::State:
        case V::Status:
            // State and status reports need a link, and are refused with a message when the box
            // has none.
            if (!box->Linked()) {
                error = command->box + " is not linked";
                done = false;
            } else if (command->verb == V::State) {
                box->ReportState(command->state);
            } else {
                box->ReportPortStatus();
            }
            break;
        case V::Trace:
            done = box->SendTrace(command->text, error);
            break;
        case V::WaitLink:
            // No result is reported here; RunScript decides on later turns whether the box linked
            // in time.
            waitingFor_ = box;
            pausedUntil_ = Clock::now() + pause;
            break;
        default:
            break;
    }
    if (!done) std::fprintf(stderr, "eiabox: line %zu: %s\n", lineNumber_, error.c_str());
    return done;
}
