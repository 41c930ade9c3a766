#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The download list "update.ini": [downfile] File1, File2, ... (numbered without gaps) name the
// files to fetch; [overupdate] Name names the one to move into the program folder; [sha256] maps
// a file name to the hexadecimal SHA-256 of its content (used when updates are signed).
struct CUpdateList {
    std::vector<std::string> files;
    std::optional<std::string> overupdate;
    std::map<std::string, std::string> sha256;

    // Reads an INI file; nullopt when it cannot be read or parsed.
    static std::optional<CUpdateList> Load(const std::string& path);
};
