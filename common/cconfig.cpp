/*
 * Maps registry-style keys onto folders under a store root and serves one key's values from a list
 * loaded at open. KeyFolderOf turns root plus subkey into a folder path, matching existing entries
 * case-insensitively; OpenKey creates or checks that folder, loads its values file and keeps the
 * list in values_. Reads search only that list. Writes and deletes go through
 * configkeyfile::Update under the key's lock, then replace values_ with the list just stored. An
 * empty keyFolder_ is what every method treats as not open.
 */
#include "common/cconfig.h"

#include "common/configkeyfile.h"
#include "common/startuphelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder; a missing path or a
    // plain file does not.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0) return true;
    // An existing folder counts as made, so re-creating a key's parents succeeds, while a plain
    // file in the way fails.
    return errno == EEXIST && IsFolder(path);
}

// The entry of folder whose name matches part case-insensitively, or part itself.
std::string MatchEntry(const std::string& folder, const std::string& part) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened, such as one not created yet, keeps part as given.
    if (dir == nullptr) return part;
    std::string found = part;
    bool exact = false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == part) {
            exact = true;
            break;
        }
        // An exact match wins; otherwise the first case-insensitive match readdir lists is kept,
        // so with entries "DB" and "Db" and part "db" the result depends on listing order.
        if (found == part && configkeyfile::SameName(name, part)) found = name;
    }
    closedir(dir);
    return exact ? part : found;
}

bool SplitKeyPath(const std::string& path, std::vector<std::string>* parts) {
    parts->clear();
    std::string part;
    auto flush = [&]() {
        if (part.empty()) return true;
        // Empty parts from doubled or leading separators are dropped, while "." or ".." rejects
        // the whole path instead of moving between folders.
        if (part == "." || part == "..") return false;
        parts->push_back(part);
        part.clear();
        return true;
    };
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!flush()) return false;
        } else {
            part.push_back(c);
        }
    }
    return flush();
}

std::uint32_t LongestData(const std::vector<ConfigValue>& values) {
    std::uint32_t longest = 0;
    for (const ConfigValue& v : values) {
        // A number counts as its 4 bytes; a text counts its length without a terminator.
        std::uint32_t size =
            v.type == ConfigValue::Type::Text ? static_cast<std::uint32_t>(v.text.size()) : 4;
        longest = std::max(longest, size);
    }
    return longest;
}

const ConfigValue* FindValue(const std::vector<ConfigValue>& values, const std::string& name) {
    for (const ConfigValue& v : values) {
        // Parse and WriteValue keep at most one value per name, so the first match is the only
        // one.
        if (configkeyfile::SameName(v.name, name)) return &v;
    }
    return nullptr;
}

}  // namespace

CConfig::CConfig() = default;

CConfig::~CConfig() {
    Close();
}

std::string CConfig::StoreRoot() {
    const char* env = getenv("K4200_REGISTRY");
    // A set but empty K4200_REGISTRY falls back to the instance-root default.
    if (env != nullptr && *env != '\0') return env;
    return InstanceRoot() + "/registry";
}

std::string CConfig::KeyFolderOf(const char* root, const std::string& subKey) {
    std::vector<std::string> parts;
    // The root must be exactly one part, so a null root, an empty root or "A\B" gives an empty
    // folder, which OpenKey treats as failure.
    if (root == nullptr || !SplitKeyPath(root, &parts) || parts.size() != 1) return std::string();
    std::vector<std::string> sub;
    if (!SplitKeyPath(subKey, &sub)) return std::string();
    parts.insert(parts.end(), sub.begin(), sub.end());
    std::string folder = StoreRoot();
    // Each part is matched inside the folder built so far, so once a folder is missing the
    // remaining parts keep their given spelling.
    for (const std::string& part : parts) folder += "/" + MatchEntry(folder, part);
    return folder;
}

int CConfig::Open(const char* root, const std::string& subKey, int create) {
    // Without create the root argument is not used and HKEY_LOCAL_MACHINE is opened.
    return OpenKey(create != 0 ? root : HKEY_LOCAL_MACHINE, subKey, create != 0);
}

int CConfig::OpenKey(const char* root, const std::string& subKey, bool create) {
    // Closing first means a failed open leaves the object closed rather than still on the old key.
    Close();
    std::string folder = KeyFolderOf(root, subKey);
    if (folder.empty()) return 0;
    if (create) {
        std::string path = StoreRoot();
        if (!MakeFolder(path)) return 0;
        // Makes every prefix folder below the store root at each '/', then the full folder when i
        // reaches its end: root/a/b makes root/a, then root/a/b.
        for (std::string::size_type i = path.size() + 1; i <= folder.size(); ++i) {
            if (i == folder.size() || folder[i] == '/') {
                if (!MakeFolder(folder.substr(0, i))) return 0;
            }
        }
    } else if (!IsFolder(folder)) {
        return 0;
    }
    std::vector<ConfigValue> values;
    // A missing values file loads as an empty list, so a freshly created key opens with no values.
    if (!configkeyfile::Load(folder, &values)) return 0;
    std::uint32_t longest = LongestData(values);
    // A longest value of 2000 bytes gives 2001; shorter data still gets kConfigReadLimit, 1024.
    bufferSize_ = std::max<std::uint32_t>(longest + 1, kConfigReadLimit);
    buffer_.assign(bufferSize_, '\0');
    // keyFolder_ is set only after every step succeeded, so IsOpen stays false on each failure
    // path.
    keyFolder_ = folder;
    values_ = std::move(values);
    return 1;
}

void CConfig::Close() {
    keyFolder_.clear();
    values_.clear();
}

std::string CConfig::ReadString(const std::string& name, const std::string& def) {
    if (!IsOpen()) return def;
    std::fill(buffer_.begin(), buffer_.end(), '\0');
    const ConfigValue* value = FindValue(values_, name);
    if (value == nullptr || value->type != ConfigValue::Type::Text) return def;
    // A text of exactly kConfigReadLimit bytes is still returned; 1025 bytes reads as def.
    if (value->text.size() > kConfigReadLimit) return def;
    if (buffer_.size() < value->text.size() + 1) buffer_.assign(value->text.size() + 1, '\0');
    std::memcpy(buffer_.data(), value->text.data(), value->text.size());
    return std::string(buffer_.data(), value->text.size());
}

int CConfig::ReadInt(const std::string& name, int def) {
    if (!IsOpen()) return def;
    const ConfigValue* value = FindValue(values_, name);
    if (value == nullptr || value->type != ConfigValue::Type::Number) return def;
    // Stored numbers above INT_MAX come back negative, so 4294967295 reads as -1.
    return static_cast<int>(value->number);
}

int CConfig::WriteString(const std::string& name, const std::string& text) {
    ConfigValue value;
    value.name = name;
    value.type = ConfigValue::Type::Text;
    value.text = text;
    return WriteValue(value);
}

int CConfig::WriteInt(const std::string& name, int number) {
    ConfigValue value;
    value.name = name;
    value.type = ConfigValue::Type::Number;
    // A negative int is stored in its unsigned 32-bit form, -1 as 4294967295, which ReadInt turns
    // back into -1.
    value.number = static_cast<std::uint32_t>(number);
    return WriteValue(value);
}

int CConfig::WriteValue(const ConfigValue& value) {
    // An empty name is refused because ParseLine would drop its line on the next load.
    if (!IsOpen() || value.name.empty()) return 0;
    std::vector<ConfigValue> written;
    // The change edits the file as re-read under the lock rather than values_, so values other
    // processes wrote since Open are kept.
    bool ok = configkeyfile::Update(keyFolder_, [&](std::vector<ConfigValue>& values) {
        auto it = std::find_if(values.begin(), values.end(), [&](const ConfigValue& existing) {
            return configkeyfile::SameName(existing.name, value.name);
        });
        if (it != values.end()) {
            // The stored spelling of the name stays, as the registry keeps it.
            std::string stored = it->name;
            *it = value;
            it->name = stored;
        } else {
            values.push_back(value);
        }
        // The list reaches values_ only after Replace succeeded, so a failed write leaves the
        // loaded values as they were.
        written = values;
        return true;
    });
    if (!ok) return 0;
    values_ = std::move(written);
    return 1;
}

int CConfig::DeleteValue(const std::string& name) {
    if (!IsOpen()) return 0;
    bool found = false;
    std::vector<ConfigValue> written;
    bool ok = configkeyfile::Update(keyFolder_, [&](std::vector<ConfigValue>& values) {
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const ConfigValue& v) { return configkeyfile::SameName(v.name, name); });
        // Returning false leaves the file untouched, and the call then returns 0.
        if (it == values.end()) return false;
        values.erase(it);
        found = true;
        written = values;
        return true;
    });
    if (!ok || !found) return 0;
    values_ = std::move(written);
    return 1;
}

std::vector<ConfigValue> CConfig::EnumValues() {
    return IsOpen() ? values_ : std::vector<ConfigValue>();
}
