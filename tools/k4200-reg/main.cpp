// k4200-reg: reads and writes the settings store from installers and scripts, in the manner of
// the Windows "reg" command.
//
//   k4200-reg query KEY [NAME]
//   k4200-reg add KEY NAME (--sz TEXT | --sz - | --dword N)
//   k4200-reg delete KEY NAME
//
// KEY is a key path with its root, e.g. HKLM\SOFTWARE\norvane\target\K4200\db. The store is
// $K4200_REGISTRY, else the instance's "registry" folder. "--sz -" takes the text from standard
// input, so that a secret never shows in the process list or the shell's history.

#include "common/cconfig.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The one message for a missing key or value: query prints it for a key that will not open or a
// name it does not hold, and delete prints it for any failure, including a value that exists but
// could not be deleted.
constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

// Returns 2, so that bad usage exits with a code apart from the 1 of a failed operation, and
// callers can write return Usage().
int Usage() {
    std::fputs(
        "usage: k4200-reg query KEY [NAME]\n"
        "       k4200-reg add KEY NAME (--sz TEXT | --sz - | --dword N)\n"
        "       k4200-reg delete KEY NAME\n"
        "KEY: HKLM\\path or HKCU\\path (also HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER)\n"
        "--sz - reads the text from standard input (a line end at its end is dropped); use it for\n"
        "  passwords, which on the command line show in the process list and the shell history\n",
        stderr);
    return 2;
}

// root points at the header's HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER string, so rootName is that
// string and not the text as typed; subKey is everything after the first separator, with its
// slashes and backslashes as typed.
struct KeyName {
    const char* root = nullptr;
    std::string rootName;  // as printed
    std::string subKey;
};

// Splits at the first backslash or slash and matches the root case-insensitively against the short
// and long forms. For example, "hklm/SOFTWARE\x" gives the root HKEY_LOCAL_MACHINE and the subKey
// "SOFTWARE\x". A KEY with no separator names the root itself, with an empty subKey.
bool ParseKey(const std::string& text, KeyName* key) {
    std::string::size_type sep = text.find_first_of("\\/");
    std::string root = text.substr(0, sep);
    key->subKey = sep == std::string::npos ? std::string() : text.substr(sep + 1);
    if (strcasecmp(root.c_str(), "HKLM") == 0 || strcasecmp(root.c_str(), HKEY_LOCAL_MACHINE) == 0) {
        key->root = HKEY_LOCAL_MACHINE;
    } else if (strcasecmp(root.c_str(), "HKCU") == 0 || strcasecmp(root.c_str(), HKEY_CURRENT_USER) == 0) {
        key->root = HKEY_CURRENT_USER;
    } else {
        return false;
    }
    key->rootName = key->root;
    return true;
}

// Joins the root and subKey with a backslash, strips trailing separators, then turns every slash
// into a backslash. For example, the subKey "SOFTWARE/a/" gives "HKEY_LOCAL_MACHINE\SOFTWARE/a/",
// then "...\SOFTWARE/a", then "...\SOFTWARE\a". Doubled separators inside the path are kept.
std::string FullKeyName(const KeyName& key) {
    std::string name = key.rootName;
    if (!key.subKey.empty()) name += "\\" + key.subKey;
    while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    return name;
}

// The whole of standard input, without the one line end ("\n" or "\r\n") that ends it.
bool ReadStandardInput(std::string* text) {
    // Needed because Add passes the string already holding "-"; without the clear the value would
    // start with it.
    text->clear();
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), stdin)) > 0) text->append(buffer, n);
    // fread returning 0 means either end of input or an error, so ferror tells the two apart;
    // empty input succeeds with an empty text.
    if (std::ferror(stdin)) return false;
    // Only one line end goes: "a\n\n" becomes "a\n", and a lone "\r" with no "\n" after it is
    // kept.
    if (!text->empty() && text->back() == '\n') {
        text->pop_back();
        if (!text->empty() && text->back() == '\r') text->pop_back();
    }
    return true;
}

// Decimal, or hexadecimal with "0x"; negative numbers down to -2^31 stand for their 32-bit pattern.
bool ParseDword(const std::string& text, std::uint32_t* value) {
    if (text.empty()) return false;
    // Cleared so that an errno left over from earlier calls does not reject a good number.
    errno = 0;
    char* end = nullptr;
    // Negative numbers are parsed in base 10 only, so "-0x10" stops at the 'x' and is refused.
    // "-1" gives 0xFFFFFFFF and "-2147483648" gives 0x80000000.
    if (text[0] == '-') {
        long long n = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || n < INT32_MIN) return false;
        *value = static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
        return true;
    }
    unsigned long long n =
        std::strtoull(text.c_str(), &end, text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10);
    // For example, "0x1F" is read in base 16 as 31, and "4294967296" is refused as more than 32
    // bits.
    if (errno != 0 || *end != '\0' || n > 0xFFFFFFFFull) return false;
    *value = static_cast<std::uint32_t>(n);
    return true;
}

// Uses the indented layout of reg's output. A DWORD is printed in lowercase hex without padding,
// so 31 shows as 0x1f.
void PrintValue(const ConfigValue& v) {
    if (v.type == ConfigValue::Type::Text) {
        std::printf("    %s    REG_SZ    %s\n", v.name.c_str(), v.text.c_str());
    } else {
        std::printf("    %s    REG_DWORD    0x%x\n", v.name.c_str(), v.number);
    }
}

// Subkeys are the folders inside the key's folder; other entries are skipped. stat follows links,
// so a link to a folder counts too. A folder that will not open gives an empty list, and the names
// come in readdir's order, unsorted.
std::vector<std::string> SubKeys(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Opens the key without creating it and takes any result but 1 as not found. With a NAME it prints
// only that value; with none it prints every value, then each subkey's full path.
int Query(const KeyName& key, const std::vector<std::string>& rest) {
    if (rest.size() > 1) return Usage();
    CConfig config;
    if (config.OpenKey(key.root, key.subKey, false) != 1) {
        std::fputs(kNotFound, stderr);
        return 1;
    }
    std::vector<ConfigValue> values = config.EnumValues();
    std::string full = FullKeyName(key);
    if (rest.size() == 1) {
        for (const ConfigValue& v : values) {
            // The store's own rule for names: case-insensitive.
            if (v.name.size() == rest[0].size() && strcasecmp(v.name.c_str(), rest[0].c_str()) == 0) {
                std::printf("\n%s\n", full.c_str());
                PrintValue(v);
                std::printf("\n");
                return 0;
            }
        }
        // The key exists but holds no such name; the caller sees the same message and exit code as
        // for a missing key.
        std::fputs(kNotFound, stderr);
        return 1;
    }
    std::printf("\n%s\n", full.c_str());
    for (const ConfigValue& v : values) PrintValue(v);
    std::printf("\n");
    for (const std::string& sub : SubKeys(config.KeyFolder()))
        std::printf("%s\\%s\n", full.c_str(), sub.c_str());
    return 0;
}

// rest holds NAME, the type flag and the data. The key is opened with creation only after the data
// has been read or parsed, so bad input never creates a key. ok stays 0 when the open fails, so a
// failed open and a failed write reach the same error, which names the store root.
int Add(const KeyName& key, const std::vector<std::string>& rest) {
    if (rest.size() != 3 || rest[0].empty()) return Usage();
    const std::string& name = rest[0];
    CConfig config;
    int ok = 0;
    if (rest[1] == "--sz") {
        std::string text = rest[2];
        if (text == "-" && !ReadStandardInput(&text)) {
            std::fputs("ERROR: Cannot read the value from standard input\n", stderr);
            return 1;
        }
        if (config.OpenKey(key.root, key.subKey, true) == 1) ok = config.WriteString(name, text);
    } else if (rest[1] == "--dword") {
        std::uint32_t number = 0;
        if (!ParseDword(rest[2], &number)) {
            std::fprintf(stderr, "ERROR: Invalid DWORD value: %s\n", rest[2].c_str());
            return 1;
        }
        if (config.OpenKey(key.root, key.subKey, true) == 1)
            ok = config.WriteInt(name, static_cast<int>(number));
    } else {
        return Usage();
    }
    if (ok != 1) {
        std::fprintf(stderr, "ERROR: Cannot write %s in %s (store %s)\n", name.c_str(),
                     FullKeyName(key).c_str(), CConfig::StoreRoot().c_str());
        return 1;
    }
    std::puts("The operation completed successfully.");
    return 0;
}

// Removes one value, never a key. The key is opened without creating it, and a missing key and a
// missing value report alike.
int Delete(const KeyName& key, const std::vector<std::string>& rest) {
    if (rest.size() != 1 || rest[0].empty()) return Usage();
    CConfig config;
    if (config.OpenKey(key.root, key.subKey, false) != 1 || config.DeleteValue(rest[0]) != 1) {
        std::fputs(kNotFound, stderr);
        return 1;
    }
    std::puts("The operation completed successfully.");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    KeyName key;
    // The key is parsed before the command is matched, so a bad key is reported even for an
    // unknown command.
    if (!ParseKey(argv[2], &key)) {
        std::fprintf(stderr, "ERROR: Invalid key name: %s\n", argv[2]);
        return Usage();
    }
    // Everything after KEY; each command checks its own count.
    std::vector<std::string> rest(argv + 3, argv + argc);
    if (strcasecmp(command.c_str(), "query") == 0) return Query(key, rest);
    if (strcasecmp(command.c_str(), "add") == 0) return Add(key, rest);
    if (strcasecmp(command.c_str(), "delete") == 0) return Delete(key, rest);
    return Usage();
}
