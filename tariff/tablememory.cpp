/*
 * Hands out anonymous private mappings, which arrive zeroed, sized in whole pages; blocks of 2 MiB
 * or more are placed on a 2 MiB boundary and advised for huge pages. No size is stored with a
 * block, so Resize and Free must be given the byte count the block was allocated or last resized
 * with, from which PageRound recovers the mapped length.
 */
#include "tariff/tablememory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageRound(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 bytes round to 8192.
    return (bytes + page - 1) / page * page;
}

void AskForHugePages(void* block, std::size_t bytes) {
    if (bytes >= kHugePage) madvise(block, bytes, MADV_HUGEPAGE);
}

}  // namespace

void* TableMemory::Allocate(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    const std::size_t size = PageRound(bytes);
    if (size < kHugePage) {
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block != MAP_FAILED ? block : nullptr;
    }
    // Map a huge page more and trim both ends, so the block starts on a huge-page boundary.
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    // This is whatever of the extra 2 MiB lies past the block: a start 1 MiB past a boundary trims
    // 1 MiB at each end, while an aligned start trims all 2 MiB at the tail.
    const std::size_t tail = start + size + kHugePage - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    AskForHugePages(block, size);
    return block;
}

void* TableMemory::Resize(void* block, std::size_t oldBytes, std::size_t newBytes) {
    if (block == nullptr) return Allocate(newBytes);
    if (newBytes == 0) {
        Free(block, oldBytes);
        return nullptr;
    }
    const std::size_t oldSize = PageRound(oldBytes), newSize = PageRound(newBytes);
    // Sizes that need the same number of pages keep the mapping: 5000 and 6000 bytes both take
    // 8192.
    if (oldSize == newSize) return block;
    // The kernel moves the pages rather than copying them; what grows arrives zeroed.
    void* moved = mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return nullptr;
    AskForHugePages(moved, newSize);
    return moved;
}

void TableMemory::Free(void* block, std::size_t bytes) {
    if (block != nullptr) munmap(block, PageRound(bytes));
}
