#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class CTrace;

// Checked allocation: every block carries a head guard, the caller's size and a tail guard,
//
//   offset 0         4 bytes  head guard 0xAA55AA55
//   offset 4         4 bytes  size requested by the caller
//   offset 8         size     the caller's bytes (the pointer handed out)
//   offset 8 + size  4 bytes  tail guard 0xAA55AA55
//
// and is counted while live. A released block has both guards zeroed before it goes back to
// the heap; a second release or a damaged guard is reported to the memory trace and the block
// is left alone. The caller's bytes are 8-byte aligned.
namespace qxmem {
constexpr std::uint32_t kGuard = 0xAA55AA55u;
constexpr std::size_t kOverhead = 12;
constexpr int kAppSlot = 87;  // the slot every allocation of this program is counted in
}  // namespace qxmem

void* CheckedAlloc(std::size_t size) noexcept;
void CheckedFree(void* pointer) noexcept;

// Writes a note to the memory trace when memory tracing is on: the text alone, or
// "<text>,usize is <size>" for a checked block.
void MemTraceNote(const char* text, const void* block);
void SetMemoryTrace(int on);
int GetMemoryTrace();

// The process-wide counters and the memory trace "<base name>Memo.txt". When it is destroyed
// at process end with memory tracing on, it writes the exit report.
class CQX_Debug {
public:
    CQX_Debug();
    ~CQX_Debug();

    CQX_Debug(const CQX_Debug&) = delete;
    CQX_Debug& operator=(const CQX_Debug&) = delete;

    static int MemSum();
    static int MemNum();
    static int NewTimes();
    static int SlotMemSum();
    static int SlotMemNum();
    static int SlotNewTimes();

    // Writes the exit report now (what the destructor does when tracing is on).
    static void WriteExitReport();
};

// The checked operators for the system's own long-lived classes:
//   class CAgent : public CQXChecked<CAgent> { ... };
// Allocation failure gives a null pointer, as the new-expressions of these classes expect.
template <class T>
class CQXChecked {
public:
    static void* operator new(std::size_t size) noexcept {
        static_assert(alignof(T) <= 8, "checked blocks are 8-byte aligned");
        return CheckedAlloc(size);
    }
    static void* operator new[](std::size_t size) noexcept {
        static_assert(alignof(T) <= 8, "checked blocks are 8-byte aligned");
        return CheckedAlloc(size);
    }
    static void operator delete(void* pointer) noexcept { CheckedFree(pointer); }
    static void operator delete[](void* pointer) noexcept { CheckedFree(pointer); }

protected:
    CQXChecked() = default;
    ~CQXChecked() = default;
};
