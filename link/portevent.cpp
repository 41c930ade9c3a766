/*
 * Out-of-line wrappers that send checked blocks through CheckedAlloc and CheckedFree.
 */
#include "link/portevent.h"

#include "common/cqx_debug.h"

void CheckedDelete::CheckedFreeBlock(void* p) noexcept {
    CheckedFree(p);
}

void* CheckedAllocBlock(std::size_t size) noexcept {
    return CheckedAlloc(size);
}
