#pragma once

#include "common/cqx_debug.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Keeps the files opened through it in ten numbered lists, so that whoever owns it can close
// everything still open in one go. Entries come from a fixed pool of 256 chained in a free list;
// when the pool is used up, opening fails.
class filelink : public CQXChecked<filelink> {
public:
    static constexpr int kLists = 10;
    static constexpr int kPoolSize = 256;

    filelink();
    ~filelink();
    filelink(const filelink&) = delete;
    filelink& operator=(const filelink&) = delete;

    // Opens a file read-only and adds it to list (0..9). Null when it cannot be opened.
    std::FILE* Open(const char* path, int list);
    // Unlinks and closes a file opened through this object; false when it is not one of them.
    bool Close(std::FILE* file);
    // Closes every file of one list.
    void CloseList(int list);
    // Reads exactly size bytes; false on a short read or an error.
    static bool ReadRecord(std::FILE* file, void* buffer, std::size_t size);
    // Size of an open file in bytes, or -1.
    static long long FileSize(std::FILE* file);

    // Files currently open in a list.
    int OpenCount(int list) const;

private:
    struct Entry {
        std::FILE* file;
        int next;  // next entry of the same list (or of the free list); -1 ends it
    };

    Entry m_pool[kPoolSize];
    int m_lists[kLists];  // first entry of each list, -1 when empty
    int m_free;           // first free entry
};
