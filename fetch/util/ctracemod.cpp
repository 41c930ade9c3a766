/*
 * Runs the trace module. Each routed trace text gets a millisecond time stamp and is appended
 * under the lock to this run's file, which is cut down to its newest part once it grows too large.
 * The constructor names the file by day and time, deletes this program's stale trace files, opens
 * the new file for appending and publishes its descriptor for crash reports, which are written
 * without the lock.
 */
#include "fetch/util/ctracemod.h"

#include "common/forcefolder.h"
#include "common/programpath.h"
#include "fetch/module/moduleids.h"
#include "platform/writeall.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// Read by WriteCrashReport without any lock, hence atomic; -1 means no file is open.
std::atomic<int> g_crashFd{-1};

// A file's age counts from its last write: for a day's log or a run's trace that is when it was
// last in use.
std::time_t LastWritten(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
}

}  // namespace

CTraceMod::CTraceMod(const std::string& folder)
    : folder_(folder.empty() ? ProgramFolder() + "/trace/" : folder) {
    if (folder_.back() != '/') folder_ += '/';
    ForceFolder(folder_.c_str());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    // The stamp is DDhhmmss, so two runs started in the same second of the same day of the month
    // share one file through O_APPEND.
    snprintf(stamp, sizeof(stamp), "%02d%02d%02d%02d", local.tm_mday, local.tm_hour, local.tm_min,
             local.tm_sec);
    path_ = folder_ + ProgramBaseName() + "Trace" + stamp + ".txt";
    scratch_ = folder_ + ProgramBaseName() + "Trace.tmp";
    Purge();
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A blank line separates this run's text from anything already in the file.
    if (fd_ >= 0) WriteAll(fd_, std::string("\r\n"));
    g_crashFd = fd_;
}

CTraceMod::~CTraceMod() {
    int fd = fd_;
    // Clears the crash descriptor only if it still names this object's file.
    g_crashFd.compare_exchange_strong(fd, -1);
    if (fd_ >= 0) close(fd_);
}

std::uint32_t CTraceMod::ModuleId() const {
    return moduleids::kTrace;
}

int CTraceMod::CrashDescriptor() {
    return g_crashFd;
}

void CTraceMod::WriteCrashReport(const char* text, std::size_t length) {
    const int fd = g_crashFd.load();
    // Takes no lock and reads only the atomic descriptor.
    if (fd < 0) return;
    WriteAll(fd, "\r\n", 2);
    WriteAll(fd, text, length);
    WriteAll(fd, "\r\n", 2);
}

void CTraceMod::Purge() {
    // The files are named "<program>Trace<stamp>.txt"; only those of this program go.
    const std::string prefix = std::string(ProgramBaseName()) + "Trace";
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return;
    const std::time_t limit = std::time(nullptr) - kPurgeAgeSeconds;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // A matching name holds the prefix and ".txt", so it needs at least the prefix length plus
        // 4 characters.
        if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".txt") != 0) {
            continue;
        }
        std::string path = folder_ + name;
        if (LastWritten(path) < limit) unlink(path.c_str());
    }
    closedir(dir);
}

void CTraceMod::DefaultMsgProc(CModuleMsg& msg) {
    // Messages addressed to another module, and empty texts, are dropped.
    if (msg.to != moduleids::kTrace || msg.data.empty()) return;
    WriteText(reinterpret_cast<const char*>(msg.data.data()), msg.data.size());
}

void CTraceMod::WriteText(const char* text, std::size_t length) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[40];
    snprintf(stamp, sizeof(stamp), "%4d/%02d/%02d %02d:%02d:%02d.%03d| ", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<int>(now.tv_usec / 1000));
    std::string line = stamp;
    line.append(text, length);
    line += "\r\n";
    // The line is built before the lock; only the write and the size check are serialized.
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return;
    WriteAll(fd_, line);
    struct stat st {};
    // Past 20 MiB, Trim keeps only what follows the first 10 MiB, so the file drops to just over
    // 10 MiB.
    if (fstat(fd_, &st) == 0 && st.st_size > kTrimAbove) Trim();
}

void CTraceMod::Trim() {
    int in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(scratch_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed open or seek stops the copy before anything is written.
    bool ok = in >= 0 && out >= 0 && lseek(in, kTrimFrom, SEEK_SET) == kTrimFrom;
    std::vector<char> chunk(1 << 20);
    while (ok) {
        ssize_t n = read(in, chunk.data(), chunk.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteAll(out, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    // On any failure the scratch copy is removed and the trace file is left as it was; a later
    // write tries the trim again.
    if (!ok || rename(scratch_.c_str(), path_.c_str()) != 0) {
        unlink(scratch_.c_str());
        return;
    }
    const int old = fd_;
    // The old descriptor still refers to the replaced file, so the path is reopened and the crash
    // descriptor moves to the new file before the old one is closed.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    g_crashFd = fd_;
    close(old);
    if (fd_ >= 0) WriteAll(fd_, std::string("\r\n"));
}
