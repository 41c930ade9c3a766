#include "common/ctrace.h"

#include "common/forcefolder.h"
#include "common/programpath.h"
#include "platform/writeall.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The newest UTC offset seen by any trace line, so the crash report can stamp its entry
// without calling localtime from a signal handler.
std::atomic<long> g_lastUtcOffset{0};

// The crash report's way into its trace file. The handler reads these without a lock, so they
// are lock-free atomics; the descriptor, once made, is never closed, only moved onto the new file
// after a trim (dup3 swaps the file behind the number in one step).
constinit std::atomic<int> g_crashFd{-1};
constinit std::atomic<const CTrace*> g_crashTrace{nullptr};  // the file's CTrace while it lives
constinit std::atomic<pid_t> g_crashTrimmer{0};              // the thread trimming it, or 0
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

constexpr int kCrashTrimWaitMs = 5000;
// A crash report with its stamp; a longer one is cut.
constexpr std::size_t kCrashEntrySize = 32768;

}  // namespace

void FormatStampSignalSafe(std::int64_t utcSeconds, long utcOffset, char out[20]) {
    std::int64_t t = utcSeconds + utcOffset;
    std::int64_t days = t / 86400;
    std::int64_t secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        days -= 1;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t doe = days - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) year += 1;

    auto put = [](char* p, std::int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(out, year, 4);
    out[4] = '-';
    put(out + 5, month, 2);
    out[7] = '-';
    put(out + 8, day, 2);
    out[10] = ' ';
    put(out + 11, secs / 3600, 2);
    out[13] = ':';
    put(out + 14, secs % 3600 / 60, 2);
    out[16] = ':';
    put(out + 17, secs % 60, 2);
    out[19] = '\0';
}

CTrace::CTrace(const char* baseName, const char* suffix) {
    Init(ProgramFolder() + "/trace", baseName, suffix);
}

CTrace::CTrace(const std::string& folder, const char* baseName, const char* suffix) {
    Init(folder, baseName, suffix);
}

void CTrace::Init(const std::string& folder, const char* baseName, const char* suffix) {
    ForceFolder(folder.c_str());
    path_ = folder + "/" + baseName + suffix + ".txt";
    sparePath_ = folder + "/" + baseName + suffix + ".tmp";
    line_.reserve(2 * kMessageSize + 64);
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    g_lastUtcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
    OpenFile();
    // One blank line per construction makes every program start visible.
    int fd = fd_.load();
    if (fd >= 0) WriteAll(fd, "\r\n", 2);
    writer_ = std::make_unique<TraceWriter>(
        "trace writer", [this](std::vector<TraceWriter::Line>& batch, std::size_t lost) { WriteBatch(batch, lost); });
}

CTrace::~CTrace() {
    // What callers handed over still reaches the file.
    writer_.reset();
    // The crash report's own descriptor stays open to the end of the process.
    const CTrace* self = this;
    g_crashTrace.compare_exchange_strong(self, nullptr);
    int fd = fd_.exchange(-1);
    if (fd >= 0) close(fd);
}

void CTrace::OpenFile() {
    // Appending keeps each line's write at the end even when another process holds the
    // file open too.
    fd_.store(open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
}

void CTrace::AppendStamp() {
    // A busy thread writes many lines a second: the local time is worked out once a second.
    const time_t now = time(nullptr);
    if (now != stampSecond_) {
        struct tm local;
        localtime_r(&now, &local);
        g_lastUtcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
        snprintf(stamp_, sizeof(stamp_), "%04d-%02d-%02d %02d:%02d:%02d| ", local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        stampSecond_ = now;
    }
    line_.append(stamp_);
}

void CTrace::BeginLine() {
    lock_.lock();
    line_.clear();
    AppendStamp();
}

void CTrace::WriteText(const char* text, std::size_t length) { line_.append(text, length); }

void CTrace::WriteText(const char* text) { line_.append(text); }

void CTrace::WriteLevelled(int level, const char* message) {
    // A message that already starts a line of its own ("\r..." or "x\n...") goes as it stands.
    if (message[0] == '\r' || (message[0] != '\0' && message[1] == '\n')) {
        WriteText(message);
        return;
    }
    char buffer[kMessageSize];
    snprintf(buffer, sizeof(buffer), "level_%02d| %s", level, message);
    WriteText(buffer);
}

void CTrace::EndLine() {
    // The line goes as a copy of its own size; the buffer, with room for the longest line, stays.
    writer_->Add(TraceWriter::Line{std::chrono::system_clock::now(), line_});
    lock_.unlock();
}

void CTrace::Flush() {
    writer_->Flush();
}

void CTrace::WriteBatch(std::vector<TraceWriter::Line>& batch, std::size_t lost) {
    std::lock_guard<std::mutex> guard(fileLock_);
    if (lost > 0) {
        BeginLine();
        char note[96];
        snprintf(note, sizeof(note), "%zu trace lines lost while the disk was slow\r\n", lost);
        line_.append(note);
        batch.insert(batch.begin(), TraceWriter::Line{std::chrono::system_clock::now(), line_});
        lock_.unlock();
    }
    // The lines go out together, except that the file is trimmed right after the line that takes
    // it past the limit, as if each line had been written on its own.
    struct stat st;
    std::uint64_t size = fd_.load() >= 0 && fstat(fd_.load(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::string out;
    for (TraceWriter::Line& line : batch) {
        out += line.text;
        if (size + out.size() <= kSizeLimit) continue;
        const int fd = fd_.load();
        if (fd >= 0) WriteAll(fd, out.data(), out.size());
        out.clear();
        TrimIfTooLarge();
        size = fd_.load() >= 0 && fstat(fd_.load(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    const int fd = fd_.load();
    if (fd >= 0 && !out.empty()) WriteAll(fd, out.data(), out.size());
}

void CTrace::PlainLine(const char* text) {
    BeginLine();
    WriteText(text);
    WriteText("\r\n", 2);
    EndLine();
}

void CTrace::LevelledLine(int level, const char* message) {
    if (!GetEnabled() || level < GetThreshold()) return;
    BeginLine();
    WriteLevelled(level, message);
    WriteText("\r\n", 2);
    EndLine();
}

void CTrace::TrimIfTooLarge() {
    int fd = fd_.load();
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= static_cast<off_t>(kSizeLimit)) return;

    // Without a complete trimmed copy the trace is kept as it is; the next line tries again.
    int spare = open(sparePath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (spare < 0) return;
    const bool crashFile = g_crashTrace.load() == this;
    if (crashFile) g_crashTrimmer.store(gettid());
    bool copied = CopyTail(fd, spare);
    copied = close(spare) == 0 && copied;
    if (!copied || rename(sparePath_.c_str(), path_.c_str()) != 0) {
        unlink(sparePath_.c_str());
        if (crashFile) g_crashTrimmer.store(0);
        return;
    }
    OpenFile();
    const int fresh = fd_.load();
    if (crashFile && fresh >= 0) dup3(fresh, g_crashFd.load(), O_CLOEXEC);
    if (crashFile) g_crashTrimmer.store(0);
    close(fd);  // the old file, nameless since the rename
    if (fresh >= 0) WriteAll(fresh, "\r\n", 2);
}

bool CTrace::CopyTail(int fd, int spare) {
    std::vector<char> chunk(kCopyChunk);
    // Keep whole lines: start after the first line end at or past the cut offset, or at the
    // offset itself when no line ends within the first chunk.
    off_t from = kCutOffset;
    ssize_t n = pread(fd, chunk.data(), chunk.size(), kCutOffset - 1);
    if (n < 0) return false;
    if (const void* lf = memchr(chunk.data(), '\n', static_cast<std::size_t>(n))) {
        from = kCutOffset - 1 + (static_cast<const char*>(lf) - chunk.data()) + 1;
    }
    for (;;) {
        n = pread(fd, chunk.data(), chunk.size(), from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(spare, chunk.data(), static_cast<std::size_t>(n))) return false;
        from += n;
    }
}

void CTrace::KeepForCrashReport() {
    std::lock_guard<std::mutex> guard(fileLock_);
    const int fd = fd_.load();
    if (fd < 0) return;
    const int kept = g_crashFd.load();
    if (kept >= 0) {
        if (dup3(fd, kept, O_CLOEXEC) < 0) return;
    } else {
        const int made = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (made < 0) return;
        g_crashFd.store(made);
    }
    g_crashTrace.store(this);
}

void CTrace::WriteCrashEntry(const char* text, std::size_t length) {
    const pid_t self = gettid();
    for (int waited = 0; waited < kCrashTrimWaitMs; ++waited) {
        const pid_t trimmer = g_crashTrimmer.load();
        if (trimmer == 0 || trimmer == self) break;
        struct timespec millisecond = {0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    const int fd = g_crashFd.load();
    if (fd < 0) return;
    static char entry[kCrashEntrySize];
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char stamp[20];
    FormatStampSignalSafe(now.tv_sec, g_lastUtcOffset.load(std::memory_order_relaxed), stamp);
    std::size_t used = 0;
    auto add = [&](const char* p, std::size_t n) {
        if (n > sizeof(entry) - used) n = sizeof(entry) - used;
        memcpy(entry + used, p, n);
        used += n;
    };
    add(stamp, 19);
    add("| ", 2);
    add(text, length < sizeof(entry) - 23 ? length : sizeof(entry) - 23);
    add("\r\n", 2);
    // One write, so the entry is never split by a line another thread appends meanwhile.
    WriteAll(fd, entry, used);
}
