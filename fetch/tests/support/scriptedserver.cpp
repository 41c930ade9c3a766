/*
 * Runs a fake download server on one background thread that answers version queries over UDP and
 * file requests over TCP on the same loopback port. The constructor binds both sockets and starts
 * Run. The destructor sets stopping_, which Run sees within one 50 ms poll, then joins the thread
 * and closes the sockets. Run records every requested file name under lock_, so Requests and
 * WaitRequest can read them from the test thread while the server runs.
 */
#include "fetch/tests/support/scriptedserver.h"

#include "fetch/frame/cframeassembler.h"
#include "fetch/include/cfilerecord.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/cversionrecord.h"
#include "fetch/include/protocol.h"
#include "fetch/zipdata/czipdata.h"
#include "platform/writeall.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

ScriptedServer::ScriptedServer(std::uint16_t port, Mode mode, const std::string& answerName)
    : port_(port), mode_(mode), answerName_(answerName) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // SO_REUSEADDR lets the next test bind the TCP port again while connections from the previous
    // one linger in TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    bind(udp_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_, 4);
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    stopping_ = true;
    thread_.join();
    close(udp_);
    close(listener_);
}

std::vector<std::string> ScriptedServer::Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    // A copy is returned, so the caller can search it without holding lock_ while Run adds more
    // names.
    return requests_;
}

// Polls Requests every 20 ms until name appears; false once timeoutMs passes without it.
bool ScriptedServer::WaitRequest(const std::string& name, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        auto requests = Requests();
        if (std::find(requests.begin(), requests.end(), name) != requests.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ScriptedServer::Run() {
    // links and assemblers run in parallel: the connection at links[k] feeds assemblers[k], and
    // its pollfd sits at waits[k + 2].
    std::vector<int> links;
    std::vector<CFrameAssembler> assemblers;
    while (!stopping_) {
        // Rebuilt each pass so newly accepted connections are watched; the 50 ms timeout bounds
        // how long the destructor waits for the loop to notice stopping_.
        std::vector<pollfd> waits = {{udp_, POLLIN, 0}, {listener_, POLLIN, 0}};
        for (int fd : links) waits.push_back({fd, POLLIN, 0});
        if (poll(waits.data(), waits.size(), 50) <= 0) continue;
        if (waits[0].revents & POLLIN) {
            std::uint8_t buffer[4096];
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            ssize_t n =
                recvfrom(udp_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            CPacket query;
            // Every well-formed query, whatever it asks, gets an offer of 01.00.10 over an
            // installed 01.00.00, carrying the query's serial so the agent can match the answer.
            if (n > 0 && query.Read(std::span(buffer, static_cast<std::size_t>(n))) == CPacket::Parse::Ok) {
                CPacket answer(proto::kCmdVersionAnswer, query.Serial());
                answer.AddRaw(proto::kTagVersionRecord, CVersionRecord{"01.00.00", "01.00.10", 0}.Encode());
                // Sent back to the sender's address, so the reply comes from this server's own
                // port.
                sendto(udp_, answer.Bytes().data(), answer.Bytes().size(), 0,
                       reinterpret_cast<sockaddr*>(&from), length);
            }
        }
        if (waits[1].revents & POLLIN) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                links.push_back(fd);
                assemblers.emplace_back();
            }
        }
        // The first two entries are the UDP and listening sockets, hence the offset of 2 into
        // assemblers.
        for (std::size_t i = 2; i < waits.size(); ++i) {
            // POLLHUP is included so a closed peer is read too; recv then returns 0 and the pass
            // moves on.
            if (!(waits[i].revents & (POLLIN | POLLHUP))) continue;
            std::uint8_t buffer[4096];
            ssize_t n = recv(waits[i].fd, buffer, sizeof(buffer), 0);
            if (n <= 0) continue;
            std::vector<std::vector<std::uint8_t>> frames;
            // One TCP read may hold part of a frame or several frames; the assembler keeps partial
            // bytes between reads and hands out only whole frames.
            assemblers[i - 2].Feed(std::span(buffer, static_cast<std::size_t>(n)), &frames);
            for (const auto& frame : frames) {
                CPacket request;
                if (request.Read(frame) != CPacket::Parse::Ok) continue;
                if (request.FindRaw(proto::kTagCompressed))
                    request = *CZipdata::DecompressPacket(request, 1 << 20);
                auto record = CFileRecord::Decode(*request.FindRaw(proto::kTagFileRecord));
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    // Recorded before the mode is consulted, so Stall still reports every name
                    // asked for.
                    requests_.push_back(record->name);
                }
                // Stall leaves the request unanswered, so the agent never gets the file it asked
                // for.
                if (mode_ == Mode::Stall) continue;
                CPacket answer(proto::kCmdFileAnswer, request.Serial());
                answer.AddU32(proto::kTagResult, 0);
                // The content is a list naming x, and the record names answerName_ instead of the
                // file asked for; a test can then check that such an answer, and the list inside
                // it, are refused.
                answer.AddRaw(proto::kTagFileContent, std::string("[downfile]\nFile1=x\n"));
                answer.AddRaw(proto::kTagFileRecord, CFileRecord{answerName_, "", "", "", 0644, 0}.Encode());
                // WriteAll is used because one send on a stream socket may write only part of the
                // packet.
                WriteAll(waits[i].fd, answer.Bytes().data(), answer.Bytes().size());
            }
        }
    }
    // Connections are closed only after the loop ends.
    for (int fd : links) close(fd);
}
