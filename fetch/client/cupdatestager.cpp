/*
 * Stages fetched files in a private temporary folder inside the update folder and commits them at
 * the end. Every write goes through WriteWhole, which writes a temporary file beside its target,
 * flushes it and renames it into place; CopyFile also writes through it. Stage records each staged
 * name, and Commit moves those files into the update folder and the overupdate file on to the
 * program folder. Abandon, also run by the destructor, deletes whatever is still staged. Commit
 * clears the record, so after a commit the destructor only removes the emptied folder.
 */
#include "fetch/client/cupdatestager.h"

#include "fetch/client/updatenames.h"
#include "platform/writeall.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Flushes the folder's own entries so that renames made in it survive a crash.
bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Writes content to a temporary file in folder and renames it to target.
bool WriteWhole(const std::string& folder, const std::string& target, std::span<const std::uint8_t> content,
                mode_t mode) {
    // The temporary name begins with tmp, which Abandon uses to find writes cut short. Creating it
    // in the target's folder keeps the rename on one file system.
    std::string temp = folder + "/tmpXXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, content.data(), content.size()) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // The file is closed even after a failed write, and a close error alone also fails the write.
    ok = close(fd) == 0 && ok;
    // On any failure the temporary file is removed, so the target is either left untouched or
    // wholly replaced.
    if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Reads the whole source into memory, then writes it through WriteWhole with the source's
// permission bits, so a copy lands as atomically as a staged file.
bool CopyFile(const std::string& from, const std::string& folder, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    std::vector<std::uint8_t> content;
    bool ok = fstat(in, &st) == 0;
    std::uint8_t buffer[65536];
    while (ok) {
        ssize_t n = read(in, buffer, sizeof(buffer));
        // An interrupted read is retried. A count of 0 is the end of the file, and a negative
        // count fails the copy.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        content.insert(content.end(), buffer, buffer + n);
    }
    close(in);
    return ok && WriteWhole(folder, to, content, st.st_mode & 07777);
}

}  // namespace

// Trailing slashes are trimmed, so "/upd//" yields a folder "/upd/.k4200fetch-XXXXXX". If mkdtemp
// fails, folder_ stays empty, Ready() is false, and Stage and Commit refuse.
CUpdateStager::CUpdateStager(const std::string& updateFolder) : updateFolder_(updateFolder) {
    while (!updateFolder_.empty() && updateFolder_.back() == '/') updateFolder_.pop_back();
    std::string folder = updateFolder_ + "/" + updatenames::kPrivatePrefix + "-XXXXXX";
    if (mkdtemp(folder.data()) != nullptr) folder_ = folder;
}

CUpdateStager::~CUpdateStager() {
    Abandon();
}

// For example, 0777 gives 0755 and 0040 gives 0640, while 0 or anything above 07777 gives 0644.
mode_t CUpdateStager::UsableMode(long long serverBits) {
    if (serverBits <= 0 || serverBits > 07777) return 0644;
    return (static_cast<mode_t>(serverBits) & 0755) | 0600;
}

bool CUpdateStager::Stage(const std::string& name, std::span<const std::uint8_t> content, mode_t mode) {
    if (folder_.empty()) return false;
    if (!WriteWhole(folder_, StagedPath(name), content, mode == 0 ? 0644 : mode)) return false;
    // A name listed twice is one file: the later copy replaced the earlier one.
    if (std::find(staged_.begin(), staged_.end(), name) == staged_.end()) staged_.push_back(name);
    return true;
}

// The steps run in order and stop at the first failure, leaving earlier moves in place.
bool CUpdateStager::Commit(const std::optional<std::string>& overupdate, const std::string& programFolder,
                           std::string* error) {
    if (folder_.empty()) return false;
    const std::string ini = updateFolder_ + "/" + updatenames::kUpdateIni;
    // The current update.ini is kept as update.bak before a staged update.ini replaces it; when
    // there is none, nothing is kept.
    if (access(ini.c_str(), F_OK) == 0 &&
        !CopyFile(ini, updateFolder_, updateFolder_ + "/" + updatenames::kUpdateBak)) {
        *error = "cannot keep " + ini + " as " + updatenames::kUpdateBak;
        return false;
    }
    // Each rename stays inside the update folder, because the staging folder lies within it.
    for (const std::string& name : staged_) {
        const std::string target = updateFolder_ + "/" + name;
        if (rename(StagedPath(name).c_str(), target.c_str()) != 0) {
            *error = "文件" + target + "在更新过程中出现损坏，请手工处理";
            return false;
        }
    }
    SyncFolder(updateFolder_);
    if (overupdate) {
        const std::string source = updateFolder_ + "/" + *overupdate;
        const std::string target = programFolder + "/" + *overupdate;
        struct stat st {};
        // lstat makes a target that is a link, a folder or anything other than a plain file refuse
        // the update. A missing target is fine.
        if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            *error = "文件" + target + "不可被更新，请手工处理";
            return false;
        }
        // The main program runs this file next: a record without mode bits (our peer sends 0)
        // must not leave it unrunnable, so the update could never go on.
        if (chmod(source.c_str(), kOverUpdateMode) != 0) {
            *error = "文件" + target + "在更新过程中出现损坏，请手工处理";
            return false;
        }
        // A successful rename replaces any existing target in one step.
        if (rename(source.c_str(), target.c_str()) != 0) {
            // Another file system: copy it in whole, then drop the staged one.
            if (errno != EXDEV || !CopyFile(source, programFolder, target)) {
                *error = "文件" + target + "在更新过程中出现损坏，请手工处理";
                return false;
            }
            // Only after the whole copy has succeeded is the staged source removed.
            unlink(source.c_str());
        }
        SyncFolder(programFolder);
    }
    // Cleared, so a later Abandon has no staged names left to delete.
    staged_.clear();
    return true;
}

// Deletes staged files and stray temporary files, then the private folder itself. rmdir succeeds
// only on an empty folder, so any other entry keeps the folder in place. Afterwards the stager is
// no longer Ready.
void CUpdateStager::Abandon() {
    if (folder_.empty()) return;
    for (const std::string& name : staged_) unlink(StagedPath(name).c_str());
    // Temporary files of a write that was cut short.
    if (DIR* dir = opendir(folder_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (strncmp(entry->d_name, "tmp", 3) == 0) unlink((folder_ + "/" + entry->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder_.c_str());
    folder_.clear();
    staged_.clear();
}
