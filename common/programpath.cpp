/*
 * Finds the folder of the running executable through /proc/self/exe, and the program's base name
 * from the first argument in /proc/self/cmdline.
 */
#include "common/programpath.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

std::string BaseNameOf(const std::string& argv0) {
    std::string::size_type start = argv0.find_last_of("/\\");
    std::string name = start == std::string::npos ? argv0 : argv0.substr(start + 1);
    std::string::size_type end = name.find_first_of(". ");
    // "/opt/app/tool.bin" gives "tool"; a name that starts with '.' gives an empty string.
    return end == std::string::npos ? name : name.substr(0, end);
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so one byte is kept for it. An executable directly in "/"
    // gives "/".
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    char* slash = strrchr(path, '/');
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    *slash = '\0';
    return path;
}

const char* ProgramBaseName() {
    static char name[256];
    static std::once_flag once;
    std::call_once(once, [] {
        std::string argv0;
        if (FILE* f = fopen("/proc/self/cmdline", "rb")) {
            int c;
            while ((c = fgetc(f)) != EOF && c != '\0') argv0.push_back(static_cast<char>(c));
            fclose(f);
        }
        std::string base = BaseNameOf(argv0);
        snprintf(name, sizeof(name), "%s", base.c_str());
    });
    return name;
}
