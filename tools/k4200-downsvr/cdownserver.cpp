/*
 * Serves version queries over UDP and file requests over TCP, both on one IPv4 address and port.
 * Start binds both sockets and starts a datagram thread and an accept thread; the accept thread
 * gives each connection its own thread running Serve. Every loop polls in 100 ms slices and ends
 * once Stop sets stopping_, after which Stop joins all threads and closes the sockets. The names
 * requested over TCP are shared under lock_ and read through Requests.
 */
#include "tools/k4200-downsvr/cdownserver.h"

#include "fetch/frame/cframeassembler.h"
#include "fetch/include/cfilerecord.h"
#include "fetch/include/cpacket.h"
#include "fetch/include/cversionrecord.h"
#include "fetch/include/protocol.h"
#include "fetch/zipdata/czipdata.h"
#include "platform/writeall.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPlainName(const std::string& name) {
    // Rejects empty names, "." and "..", control characters and both kinds of slash. As a result,
    // folder + "/" + name always names an entry directly in the folder.
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\') return false;
    }
    return true;
}

bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        // r > 0 also covers hang-up and error events, which the following read then reports. EINTR
        // retries the poll, and any other poll error ends the caller's loop.
        int r = poll(&p, 1, 100);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

}  // namespace

CDownServer::CDownServer(const Options& options) : options_(options) {}

CDownServer::~CDownServer() {
    // Stop checks joinable and fd >= 0, so running it after a failed Start, or a second time, does
    // no further work.
    Stop();
}

bool CDownServer::Start() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    if (inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1) {
        error_ = "not an IPv4 address: " + options_.address;
        return false;
    }
    udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (udp_ < 0 || listener_ < 0 ||
        bind(udp_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 8) != 0) {
        error_ = std::string("cannot serve on ") + options_.address + ":" + std::to_string(options_.port) +
                 ": " + strerror(errno);
        Stop();
        return false;
    }
    udpThread_ = std::thread([this] { ServeDatagrams(); });
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void CDownServer::Stop() {
    stopping_ = true;
    // The accept thread is joined before connections_ is taken, so no connection thread can be
    // added after the swap and escape the joins below.
    if (udpThread_.joinable()) udpThread_.join();
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The threads are joined outside lock_ because a connection thread may be waiting for
        // lock_ to record a request. Holding the lock during the joins would leave that thread
        // unable to finish.
        connections.swap(connections_);
    }
    for (std::thread& t : connections) t.join();
    if (udp_ >= 0) close(udp_);
    if (listener_ >= 0) close(listener_);
    udp_ = listener_ = -1;
}

std::vector<std::string> CDownServer::Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void CDownServer::ServeDatagrams() {
    std::uint8_t buffer[proto::kMaxDatagram];
    while (WaitReadable(udp_, stopping_)) {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        ssize_t n = recvfrom(udp_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        CPacket query;
        // Anything other than a well-formed version query carrying a decodable version record is
        // dropped without an answer.
        if (query.Read(std::span(buffer, static_cast<std::size_t>(n))) != CPacket::Parse::Ok ||
            query.Command() != proto::kCmdVersionQuery) {
            continue;
        }
        auto raw = query.FindRaw(proto::kTagVersionRecord);
        auto asked = raw ? CVersionRecord::Decode(*raw) : std::nullopt;
        if (!asked) continue;
        ++queries_;
        // The answer echoes the asked record's current field, offers options_.version and sets the
        // third field to 1 only when keepAsking is on. It reuses the query's serial and goes back
        // to the sender.
        CVersionRecord record{asked->current, options_.version, options_.keepAsking ? 1 : 0};
        CPacket answer(proto::kCmdVersionAnswer, query.Serial());
        answer.AddRaw(proto::kTagVersionRecord, record.Encode());
        sendto(udp_, answer.Bytes().data(), answer.Bytes().size(), 0, reinterpret_cast<sockaddr*>(&from),
               length);
    }
}

void CDownServer::Accept() {
    while (WaitReadable(listener_, stopping_)) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> guard(lock_);
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

std::vector<std::uint8_t> CDownServer::Answer(const std::string& name) {
    CFileRecord record;
    record.name = name;
    std::vector<std::uint8_t> content;
    bool found = false;
    struct stat st {};
    const std::string path = options_.folder + "/" + name;
    // Only a regular file with a plain name is read. Anything else leaves found false and the
    // content empty, and it is still answered.
    if (IsPlainName(name) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        found = static_cast<bool>(in) || in.eof();
        record.number = options_.sendModes ? st.st_mode & 0777 : 0;
    }
    CPacket answer(proto::kCmdFileAnswer, CPacket::NextSerial());
    // The result is 0 when the file was found and 1 otherwise. With sendModes, the record also
    // carries the file's permission bits (mode & 0777).
    answer.AddU32(proto::kTagResult, found ? 0 : 1);
    answer.AddRaw(proto::kTagFileContent, content);
    answer.AddRaw(proto::kTagFileRecord, record.Encode());
    // Answers of kCompressFrom bytes or more are sent compressed, or sent plain if compression
    // yields nothing.
    if (answer.TotalLength() >= proto::kCompressFrom) {
        if (auto compressed = CZipdata::CompressPacket(answer)) return compressed->Bytes();
    }
    return answer.Bytes();
}

void CDownServer::Serve(int fd) {
    // The assembler keeps partial frames between reads, so a request split across recv calls is
    // still assembled. A framing error closes the connection.
    CFrameAssembler assembler;
    std::uint8_t buffer[4096];
    while (WaitReadable(fd, stopping_)) {
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        std::vector<std::vector<std::uint8_t>> frames;
        if (assembler.Feed(std::span(buffer, static_cast<std::size_t>(n)), &frames) !=
            CFrameAssembler::Result::Ok) {
            break;
        }
        for (const auto& frame : frames) {
            CPacket request;
            if (request.Read(frame) != CPacket::Parse::Ok) continue;
            if (request.FindRaw(proto::kTagCompressed)) {
                auto inner = CZipdata::DecompressPacket(request, proto::kMaxFrame);
                if (!inner) continue;
                request = std::move(*inner);
            }
            if (request.Command() != proto::kCmdFileRequest) continue;
            auto raw = request.FindRaw(proto::kTagFileRecord);
            auto record = raw ? CFileRecord::Decode(*raw) : std::nullopt;
            if (!record) continue;
            {
                // Names are recorded before they are checked, so refused and missing names appear
                // in Requests too.
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(record->name);
            }
            const std::vector<std::uint8_t> answer = Answer(record->name);
            if (!WriteAll(fd, answer.data(), answer.size())) break;
        }
    }
    close(fd);
}
