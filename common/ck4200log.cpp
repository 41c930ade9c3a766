/*
 * Writes stamped lines into one log file per local day through a background TraceWriter. Write
 * builds the stamp on the caller's thread and queues the line; the writer thread hands batches to
 * WriteBatch, which calls RollOver whenever a line's date differs from the open file's, and
 * RollOver purges old .log files before opening the new one. fd_ and the date fields are used from
 * WriteBatch and RollOver, and by the destructor once the writer is gone; openFailed_ carries the
 * last open result back to Write.
 */
#include "common/ck4200log.h"

#include "common/forcefolder.h"
#include "common/programpath.h"
#include "platform/writeall.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EndsWith(const char* name, const char* suffix) {
    std::size_t n = strlen(name), s = strlen(suffix);
    return n >= s && strcmp(name + n - s, suffix) == 0;
}

// A file's creation time where the file system records one, else its modification time.
bool FileBirthTime(const std::string& path, std::chrono::system_clock::time_point* out) {
    struct statx st;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) != 0) {
        return false;
    }
    // Falls back to the modification time when the file system gives no birth time; a symbolic
    // link is judged by its own times.
    const struct statx_timestamp& ts = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    *out = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
    return true;
}

}  // namespace

CK4200Log::CK4200Log(int keepDays) : CK4200Log(ProgramFolder() + "/log", keepDays) {}

CK4200Log::CK4200Log(const std::string& folder, int keepDays, Clock clock)
    : folder_(folder), keepDays_(keepDays), clock_(std::move(clock)) {
    // An empty clock is replaced so clock_ can always be called.
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
    ForceFolder(folder_.c_str());
    // The writer is made after folder_ and clock_, which its callback uses.
    writer_ = std::make_unique<TraceWriter>(
        "log writer", [this](std::vector<TraceWriter::Line>& batch, std::size_t lost) { WriteBatch(batch, lost); });
}

CK4200Log::~CK4200Log() {
    // What callers handed over still reaches the file.
    writer_.reset();
    // fd_ is closed only after the writer is reset, since WriteBatch may still write to it until
    // then.
    if (fd_ >= 0) close(fd_);
}

int CK4200Log::Write(const char* message) {
    std::chrono::system_clock::time_point now = clock_();
    time_t seconds = std::chrono::system_clock::to_time_t(now);
    struct tm local;
    localtime_r(&seconds, &local);
    char stamp[64];
    // The stamp is 20 characters wide, date and time plus one space, which the lost-lines note in
    // WriteBatch copies.
    int n = snprintf(stamp, sizeof(stamp), "%4d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string line(stamp, static_cast<std::size_t>(n));
    line.append(message);
    line.append("\r\n");
    // The line carries its own time, so it goes into the file of the day it was stamped even when
    // written after midnight.
    writer_->Add({now, std::move(line)});
    // Reports the writer's last open attempt, not this line's; the line is queued either way.
    return openFailed_.load() ? 0 : 1;
}

void CK4200Log::Flush() {
    writer_->Flush();
}

void CK4200Log::WriteBatch(std::vector<TraceWriter::Line>& batch, std::size_t lost) {
    std::string out;
    auto put = [&] {
        if (fd_ >= 0 && !out.empty()) WriteAll(fd_, out);
        out.clear();
    };
    if (lost > 0 && !batch.empty()) {
        char note[96];
        snprintf(note, sizeof(note), "%zu log lines lost while the disk was slow\r\n", lost);
        // The note borrows the first waiting line's stamp so it reads as a normal log line.
        out = batch.front().text.substr(0, 20) + note;
    }
    for (TraceWriter::Line& line : batch) {
        time_t seconds = std::chrono::system_clock::to_time_t(line.when);
        struct tm local;
        localtime_r(&seconds, &local);
        // A file is opened for the first line after start, after a failed open, and whenever a
        // line's local date differs; text gathered so far goes to the old file and is synced
        // before the switch.
        if (fd_ < 0 || local.tm_year + 1900 != year_ || local.tm_mon + 1 != month_ || local.tm_mday != day_) {
            put();
            if (fd_ >= 0) fdatasync(fd_);
            RollOver(local, line.when);
            openFailed_.store(fd_ < 0);
        }
        // Lines are dropped while no file is open, and each following line tries to open again.
        if (fd_ >= 0) out += line.text;
    }
    put();
    // One fdatasync per batch rather than one per line.
    if (fd_ >= 0) fdatasync(fd_);
}

void CK4200Log::RollOver(const struct tm& local, std::chrono::system_clock::time_point now) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    year_ = local.tm_year + 1900;
    month_ = local.tm_mon + 1;
    day_ = local.tm_mday;
    PurgeOldFiles(now);
    char name[64];
    snprintf(name, sizeof(name), "/%4d%02d%02d.log", year_, month_, day_);
    std::string path = folder_ + name;
    // O_APPEND keeps earlier lines when the day's file is reopened, such as after a restart.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void CK4200Log::PurgeOldFiles(std::chrono::system_clock::time_point now) {
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return;
    // keepDays 7 gives 604800 seconds; a file is deleted only when strictly older than that.
    const long long keepSeconds = static_cast<long long>(keepDays_) * 86400;
    while (struct dirent* entry = readdir(dir)) {
        if (!EndsWith(entry->d_name, ".log")) continue;
        std::string path = folder_ + "/" + entry->d_name;
        std::chrono::system_clock::time_point born;
        // A file whose times cannot be read is kept.
        if (!FileBirthTime(path, &born)) continue;
        long long age = std::chrono::duration_cast<std::chrono::seconds>(now - born).count();
        if (age > keepSeconds) unlink(path.c_str());
    }
    closedir(dir);
}
