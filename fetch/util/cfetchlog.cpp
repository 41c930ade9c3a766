/*
 * Writes the daily log file. Each Write formats its text, takes the lock, opens the day's file
 * when none is open or the date has changed, and appends one time-stamped CR LF line that is
 * flushed at once. Opening a day's file first deletes the folder's ".log" files whose last write
 * is older than the retention limit. The most recently constructed object becomes the process-wide
 * instance.
 */
#include "fetch/util/cfetchlog.h"

#include "common/forcefolder.h"
#include "common/programpath.h"

#include <atomic>
#include <cstdarg>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The instance FetchLog and failed assertions write to; null while no object exists.
std::atomic<CFetchLog*> g_instance{nullptr};

// A file's age counts from its last write: for a day's log or a run's trace that is when it was
// last in use.
std::time_t LastWritten(const std::string& path) {
    struct stat st {};
    // A file that cannot be stat'ed counts as written now, so it is never purged.
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
}

}  // namespace

CFetchLog::CFetchLog(const std::string& folder)
    : folder_(folder.empty() ? ProgramFolder() + "/log/" : folder) {
    // Guarantees the trailing slash that file names are appended to.
    if (folder_.back() != '/') folder_ += '/';
    ForceFolder(folder_.c_str());
    g_instance = this;
}

CFetchLog::~CFetchLog() {
    CFetchLog* self = this;
    // Clears the instance only if it still points at this object, so a newer object stays
    // reachable.
    g_instance.compare_exchange_strong(self, nullptr);
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ != nullptr) fclose(file_);
}

CFetchLog* CFetchLog::Instance() {
    return g_instance;
}

void CFetchLog::Purge() {
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return;
    // 30 days × 86400 seconds back from now; any file last written before that is deleted.
    const std::time_t limit = std::time(nullptr) - static_cast<std::time_t>(kRetentionDays) * 86400;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Requires at least one character before ".log"; every other name is left alone.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".log") != 0) continue;
        std::string path = folder_ + name;
        if (LastWritten(path) < limit) unlink(path.c_str());
    }
    closedir(dir);
}

void CFetchLog::OpenFor(int year, int month, int day) {
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
    Purge();
    char name[4096];
    snprintf(name, sizeof(name), "%s%s%4d%02d%02d.log", folder_.c_str(), ProgramBaseName(), year, month, day);
    file_ = fopen(name, "ae");
    // A failed open leaves date_ at 0, so the next Write tries to open the file again.
    date_ = file_ != nullptr ? year * 10000 + month * 100 + day : 0;
}

void CFetchLog::Write(const char* format, ...) {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[10240];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    // The text is formatted before the lock is taken, so only the file handling is serialized.
    std::lock_guard<std::mutex> guard(lock_);
    const int date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    if (file_ == nullptr || date != date_) OpenFor(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (file_ == nullptr) return;
    fprintf(file_, "%4d/%02d/%02d %02d:%02d:%02d.%03d %s\r\n", local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000),
            text);
    fflush(file_);
}
