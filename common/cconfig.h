#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Roots of the settings store. A root is the first folder under the store's root folder.
inline constexpr const char* HKEY_LOCAL_MACHINE = "HKEY_LOCAL_MACHINE";
inline constexpr const char* HKEY_CURRENT_USER = "HKEY_CURRENT_USER";

// The product's keys (under HKEY_LOCAL_MACHINE). Key paths use "\" between their parts; key names
// match case-insensitively, so "...\K4200\DB" is the database key too.
inline constexpr const char* kK4200MainKey = "SOFTWARE\\norvane\\target\\K4200";
inline constexpr const char* kK4200DbKey = "SOFTWARE\\norvane\\target\\K4200\\db";

// Text values longer than this read as missing.
inline constexpr std::uint32_t kConfigReadLimit = 1024;

// One stored value as listed by EnumValues.
struct ConfigValue {
    enum class Type { Text, Number };
    std::string name;
    Type type = Type::Text;
    std::string text;          // Text values
    std::uint32_t number = 0;  // Number values (32-bit)
};

// Registry stand-in: one key of the settings store at a time.
//
// Open loads the key's values once; every read until the next Open comes from that load (and
// from this object's own writes), so values read together, such as host, user and password,
// always belong to one version of the key even while another program writes it.
//
// The store's root folder is $K4200_REGISTRY when set, else "<instance root>/registry" where the
// instance root is the parent of the program folder. Each key is a folder whose path mirrors the
// key path; its values live in the file "values" in that folder, one value per line. Every write
// re-reads the file and replaces it atomically (temporary file, fsync, rename) while holding an
// exclusive flock on "values.lock" beside it, so several processes can share one key without
// losing each other's values. Folders are created 0700 and files 0600: the store holds passwords.
//
// An object is used for one read or write sequence and never shared between threads.
class CConfig {
public:
    CConfig();
    ~CConfig();
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    // create = 1: create-or-open subKey under root. create = 0: open subKey under
    // HKEY_LOCAL_MACHINE whatever root is given; fails when the key does not exist.
    // Returns 1 on success, 0 on failure. Closes a key opened before.
    int Open(const char* root, const std::string& subKey, int create);
    // The same with the root honoured when opening without create (for tools that name the root).
    int OpenKey(const char* root, const std::string& subKey, bool create);
    void Close();
    bool IsOpen() const { return !keyFolder_.empty(); }

    // The stored text, or def when the key is not open, the value is missing, is not text, or is
    // longer than kConfigReadLimit bytes.
    std::string ReadString(const std::string& name, const std::string& def);
    // 1 on success, 0 on failure.
    int WriteString(const std::string& name, const std::string& text);
    // The stored 32-bit number, or def when the read fails (missing, not a number, key not open).
    int ReadInt(const std::string& name, int def);
    int WriteInt(const std::string& name, int value);

    // Removes one value; 1 when it existed and was removed, 0 otherwise.
    int DeleteValue(const std::string& name);
    // Every value of the open key, in stored order; empty when the key is not open.
    std::vector<ConfigValue> EnumValues();

    // Bytes of the value buffer (longest stored value + 1, at least kConfigReadLimit).
    std::uint32_t BufferSize() const { return bufferSize_; }
    // The folder of the open key, or empty.
    const std::string& KeyFolder() const { return keyFolder_; }

    // The store's root folder as worked out from the environment and the program folder.
    static std::string StoreRoot();
    // The folder that stands for a key (the path as given; existing folders are matched
    // case-insensitively). Empty when the key path is malformed ("..", empty parts).
    static std::string KeyFolderOf(const char* root, const std::string& subKey);

private:
    int WriteValue(const ConfigValue& value);

    std::string keyFolder_;
    std::vector<ConfigValue> values_;  // the key as loaded at Open, with this object's writes
    std::vector<char> buffer_;
    std::uint32_t bufferSize_ = 0;
};
