#include "common/forcefolder.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// A separator right after one of these does not end a folder name of its own
// (doubled separators, drive-like prefixes, wildcard and reserved characters).
bool EndsFolderName(char previous) { return strchr("/\\:*?\"<>|", previous) == nullptr; }

bool FolderExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int ForceFolder(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    std::string full(path);
    if (full.back() != '/') full.push_back('/');
    for (std::string::size_type i = 1; i < full.size(); ++i) {
        if (full[i] != '/' || !EndsFolderName(full[i - 1])) continue;
        std::string folder = full.substr(0, i);
        if (FolderExists(folder)) continue;
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return 0;
    }
    return 1;
}
