#pragma once

#include <string>
#include <vector>

#include "common/cconfig.h"

// The file that holds one key's values: a first comment line, then one line per value,
//   "sz\t<name>\t<text>" or "dword\t<name>\t<decimal number>",
// with "\\", "\t", "\n", "\r" and "\0" escaped in names and texts so that every value stays on
// its line. Lines that do not parse are skipped, so a damaged line costs only its own value.
namespace configkeyfile {

inline constexpr const char* kValuesFile = "values";
inline constexpr const char* kLockFile = "values.lock";

std::string Format(const std::vector<ConfigValue>& values);
std::vector<ConfigValue> Parse(const std::string& content);

// The values stored in a key folder; empty when the file is missing. false when it exists but
// cannot be read.
bool Load(const std::string& keyFolder, std::vector<ConfigValue>* values);

// ASCII case-insensitive equality, the rule for value and key names.
bool SameName(const std::string& a, const std::string& b);

// Changes the key's values under the key's exclusive lock: loads the current file, lets change
// edit the list (returning false leaves the file untouched), and replaces the file atomically.
// Returns true when the change was stored (or not needed).
template <typename Change>
bool Update(const std::string& keyFolder, Change change);

// The non-template part of Update.
class LockedKey {
public:
    explicit LockedKey(const std::string& keyFolder);
    ~LockedKey();
    LockedKey(const LockedKey&) = delete;
    LockedKey& operator=(const LockedKey&) = delete;
    bool Locked() const { return fd_ >= 0; }
    // Writes a temporary file beside the values, syncs it, renames it over them, syncs the folder.
    bool Replace(const std::vector<ConfigValue>& values);

private:
    std::string folder_;
    int fd_ = -1;
};

template <typename Change>
bool Update(const std::string& keyFolder, Change change) {
    LockedKey key(keyFolder);
    if (!key.Locked()) return false;
    std::vector<ConfigValue> values;
    if (!Load(keyFolder, &values)) return false;
    if (!change(values)) return false;
    return key.Replace(values);
}

}  // namespace configkeyfile
