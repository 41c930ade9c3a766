// The download list as the server sends it: read from a file, as the agent reads it.
#include "fetch/client/cupdatelist.h"
#include "fetch/client/updatenames.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char path[] = "/tmp/updatelist_fuzzXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) {
        if (auto list = CUpdateList::Load(path)) {
            for (const std::string& name : list->files) updatenames::IsSafeFileName(name, "K4200fetch");
            if (list->overupdate) updatenames::IsSafeFileName(*list->overupdate, "K4200fetch");
        }
    }
    unlink(path);
    return 0;
}
