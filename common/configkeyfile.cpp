/*
 * Reads and writes one key's values file as tab-separated lines and serialises changes to it.
 * Format escapes names and texts and Parse reverses that through ParseLine and Unescape, skipping
 * lines that do not parse. Load reads the whole file without taking the lock; Update holds a
 * LockedKey's exclusive flock on the lock file across Load, the caller's change and Replace, which
 * swaps in a new file by rename.
 */
#include "common/configkeyfile.h"
#include "common/backslashescape.h"
#include "platform/writeall.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace configkeyfile {
namespace {

constexpr const char* kHeader = "# K4200 settings key: type<TAB>name<TAB>data\n";

std::string Escape(const std::string& text) {
    // The length 5 is needed so the NUL is in the set; tab and newline must be escaped because
    // they separate fields and lines.
    return BackslashEscape(text, std::string_view("\\\t\n\r\0", 5));
}

bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // A lone backslash at the end makes the field invalid.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                out->push_back('\\');
                break;
            case 't':
                out->push_back('\t');
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 'r':
                out->push_back('\r');
                break;
            case '0':
                out->push_back('\0');
                break;
            // Only the five escapes Escape writes are accepted; any other rejects the line.
            default:
                return false;
        }
    }
    return true;
}

bool ParseNumber(const std::string& text, std::uint32_t* number) {
    // Ten digits cover 4294967295 and cannot overflow 64 bits; values from 4294967296 to
    // 9999999999 fail below, and signs or spaces are rejected.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    *number = static_cast<std::uint32_t>(value);
    return true;
}

bool ParseLine(const std::string& line, ConfigValue* value) {
    std::string::size_type tab1 = line.find('\t');
    if (tab1 == std::string::npos) return false;
    std::string::size_type tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) return false;
    std::string type = line.substr(0, tab1);
    // Names hold no raw tab, since Escape writes it as \t, so the second tab always ends the name;
    // an empty name rejects the line.
    if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), &value->name) || value->name.empty()) return false;
    std::string data = line.substr(tab2 + 1);
    // Types match case-sensitively; any type other than sz or dword drops the line.
    if (type == "sz") {
        value->type = ConfigValue::Type::Text;
        return Unescape(data, &value->text);
    }
    if (type == "dword") {
        value->type = ConfigValue::Type::Number;
        return ParseNumber(data, &value->number);
    }
    return false;
}


}  // namespace

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::string::size_type i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters fold, so "Db" equals "dB" while bytes of 128 and above must match
        // exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Format(const std::vector<ConfigValue>& values) {
    std::string out = kHeader;
    for (const ConfigValue& v : values) {
        if (v.type == ConfigValue::Type::Text) {
            out += "sz\t" + Escape(v.name) + "\t" + Escape(v.text) + "\n";
        } else {
            // Numbers are plain decimal, which ParseNumber reads back.
            out += "dword\t" + Escape(v.name) + "\t" + std::to_string(v.number) + "\n";
        }
    }
    return out;
}

std::vector<ConfigValue> Parse(const std::string& content) {
    std::vector<ConfigValue> values;
    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type end = content.find('\n', start);
        // A last line without a newline is still parsed.
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        // Blank lines and lines starting with '#', such as the header, are skipped.
        if (line.empty() || line[0] == '#') continue;
        ConfigValue value;
        if (!ParseLine(line, &value)) continue;
        bool replaced = false;
        // A later line of the same name replaces the earlier value in its slot, taking the later
        // spelling: "a" then "A" leaves one value named "A" in the first position.
        for (ConfigValue& existing : values) {
            if (SameName(existing.name, value.name)) {
                existing = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) values.push_back(value);
    }
    return values;
}

bool Load(const std::string& keyFolder, std::vector<ConfigValue>* values) {
    values->clear();
    std::string path = keyFolder + "/" + kValuesFile;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is an empty key; any other open error fails.
    if (fd < 0) return errno == ENOENT;
    std::string content;
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::string::size_type>(n));
    }
    close(fd);
    *values = Parse(content);
    return true;
}

LockedKey::LockedKey(const std::string& keyFolder) : folder_(keyFolder) {
    std::string path = keyFolder + "/" + kLockFile;
    // The lock sits on a separate file because Replace swaps values by rename, and a flock on the
    // old values file would not cover the new one.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // Blocks until no other holder has the lock; only an interrupted wait is retried.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
}

LockedKey::~LockedKey() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
}

bool LockedKey::Replace(const std::vector<ConfigValue>& values) {
    std::string temp = folder_ + "/.values.XXXXXX";
    // The temporary file is created in the key folder itself so the rename stays on one file
    // system.
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return false;
    // Every step must succeed; fsync before the rename puts the new contents on disk before the
    // name points at them.
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, Format(values)) && fsync(fd) == 0;
    // close runs even after a failed step, and its own failure fails the write too.
    ok = close(fd) == 0 && ok;
    std::string target = folder_ + "/" + kValuesFile;
    // On any failure the temporary file is removed and the old values file stays in place.
    if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored because the
    // new file is already in place.
    int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace configkeyfile
