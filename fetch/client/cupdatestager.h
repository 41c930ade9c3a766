#pragma once

#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

// Stages fetched files in a private folder inside the update folder and moves them in only when
// the whole transfer has arrived. Each file is written to a temporary file, flushed to disk and
// renamed, so a file in the update folder is always whole. A stager that is not committed removes
// its folder and everything in it.
class CUpdateStager {
public:
    explicit CUpdateStager(const std::string& updateFolder);
    ~CUpdateStager();
    CUpdateStager(const CUpdateStager&) = delete;
    CUpdateStager& operator=(const CUpdateStager&) = delete;

    bool Ready() const { return !folder_.empty(); }
    // Writes one file (a single, already checked name). mode: its permission bits; 0 for 0644.
    bool Stage(const std::string& name, std::span<const std::uint8_t> content, mode_t mode);
    std::string StagedPath(const std::string& name) const { return folder_ + "/" + name; }

    // Keeps the previous "update.ini" as "update.bak", moves every staged file into the update
    // folder, and then the file named by overupdate (one of them) into the program folder with
    // kOverUpdateMode, whatever mode the server gave it.
    // The error text of a failure goes to error.
    bool Commit(const std::optional<std::string>& overupdate, const std::string& programFolder,
                std::string* error);
    void Abandon();

    // The permission bits a staged file gets: the server's bits without group or other write,
    // always readable and writable by its owner; 0644 when the server gives none.
    static mode_t UsableMode(long long serverBits);
    static constexpr mode_t kOverUpdateMode = 0755;

private:
    std::string updateFolder_;
    std::string folder_;
    std::vector<std::string> staged_;
};
