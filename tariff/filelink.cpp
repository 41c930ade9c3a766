/*
 * Keeps open files in ten singly linked lists threaded through one fixed pool by entry index, with
 * the unused entries chained as a free list. Open moves the free list's head entry to the front of
 * the chosen list; Close searches every list, unlinks the entry and pushes it back on the free
 * list.
 */
#include "tariff/filelink.h"

#include <sys/stat.h>

filelink::filelink() {
    // Chains entry i to i+1 and the last to -1, so the free list starts as the whole pool in order
    // 0..255.
    for (int i = 0; i < kPoolSize; ++i) m_pool[i] = Entry{nullptr, i + 1 < kPoolSize ? i + 1 : -1};
    for (int& head : m_lists) head = -1;
    m_free = 0;
}

filelink::~filelink() {
    for (int list = 0; list < kLists; ++list) CloseList(list);
}

std::FILE* filelink::Open(const char* path, int list) {
    if (list < 0 || list >= kLists || m_free < 0) return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return nullptr;
    const int entry = m_free;
    m_free = m_pool[entry].next;
    m_pool[entry] = Entry{file, m_lists[list]};
    m_lists[list] = entry;
    return file;
}

bool filelink::Close(std::FILE* file) {
    if (file == nullptr) return false;
    for (int& head : m_lists) {
        // link points at the index that leads to the entry (a list head or the previous entry's
        // next), so one store unlinks it, first or not.
        for (int* link = &head; *link >= 0; link = &m_pool[*link].next) {
            const int entry = *link;
            if (m_pool[entry].file != file) continue;
            *link = m_pool[entry].next;
            std::fclose(file);
            m_pool[entry] = Entry{nullptr, m_free};
            m_free = entry;
            return true;
        }
    }
    return false;
}

// Close always removes the list's head here, so the loop ends once the list is empty.
void filelink::CloseList(int list) {
    if (list < 0 || list >= kLists) return;
    while (m_lists[list] >= 0) Close(m_pool[m_lists[list]].file);
}

bool filelink::ReadRecord(std::FILE* file, void* buffer, std::size_t size) {
    return file != nullptr && std::fread(buffer, 1, size, file) == size;
}

long long filelink::FileSize(std::FILE* file) {
    struct stat st;
    if (file == nullptr || fstat(fileno(file), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

int filelink::OpenCount(int list) const {
    if (list < 0 || list >= kLists) return 0;
    int n = 0;
    for (int entry = m_lists[list]; entry >= 0; entry = m_pool[entry].next) ++n;
    return n;
}
