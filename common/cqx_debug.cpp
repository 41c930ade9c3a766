#include "common/cqx_debug.h"

#include "common/ctrace.h"
#include "common/programpath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Counters {
    std::atomic<int> memSum{0};
    std::atomic<int> memNum{0};
    std::atomic<int> newTimes{0};
};

// Plain statics with constant initialisation: counting works before and after the lifetime of
// the CQX_Debug object, from every thread.
constinit Counters g_total;
constinit Counters g_slot;
constinit std::atomic<bool> g_tracing{false};
constinit std::atomic<CTrace*> g_memTrace{nullptr};

// Live blocks and their sizes. A released block is never read again, so a second release of
// it is recognised here instead of by reading memory that went back to the heap.
std::mutex& LiveLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::unordered_map<const void*, std::uint32_t>& LiveBlocks() {
    static auto* blocks = new std::unordered_map<const void*, std::uint32_t>;
    return *blocks;
}

void MemTraceLine(const char* text) {
    if (!g_tracing.load(std::memory_order_relaxed)) return;
    if (CTrace* trace = g_memTrace.load()) trace->PlainLine(text);
}

std::uint32_t Load32(const unsigned char* p) {
    std::uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void Store32(unsigned char* p, std::uint32_t v) { memcpy(p, &v, 4); }

void Count(Counters& c, int blocks, int bytes) {
    c.memNum.fetch_add(blocks, std::memory_order_relaxed);
    c.memSum.fetch_add(bytes, std::memory_order_relaxed);
}

CQX_Debug g_qxDebug;

}  // namespace

void* CheckedAlloc(std::size_t size) noexcept {
    if (size == 0) return nullptr;
    if (size > 0xFFFFFFFFu - qxmem::kOverhead) {
        MemTraceLine("No enough memory to allocate");
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(malloc(size + qxmem::kOverhead));
    if (block == nullptr) {
        MemTraceLine("No enough memory to allocate");
        return nullptr;
    }
    Store32(block, qxmem::kGuard);
    Store32(block + 4, static_cast<std::uint32_t>(size));
    Store32(block + 8 + size, qxmem::kGuard);
    {
        std::lock_guard<std::mutex> guard(LiveLock());
        LiveBlocks()[block] = static_cast<std::uint32_t>(size);
    }
    for (Counters* c : {&g_total, &g_slot}) {
        c->newTimes.fetch_add(1, std::memory_order_relaxed);
        Count(*c, 1, static_cast<int>(size));
    }
    return block + 8;
}

void CheckedFree(void* pointer) noexcept {
    if (pointer == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - 8;
    std::uint32_t head = 0, size = 0, tail = 0;
    {
        std::lock_guard<std::mutex> guard(LiveLock());
        auto it = LiveBlocks().find(block);
        if (it != LiveBlocks().end()) {
            // The guards are read at the size recorded at allocation, so a damaged size
            // field cannot send the read elsewhere.
            head = Load32(block);
            size = Load32(block + 4);
            tail = Load32(block + 8 + it->second);
            if (head == qxmem::kGuard && tail == qxmem::kGuard) {
                size = it->second;
                LiveBlocks().erase(it);
            }
        }
        // A block that is not live was released before: it reads as the zeroed guards it was
        // left with.
    }
    char text[160];
    if (head == 0 && tail == 0) {
        MemTraceLine("重复删除无效指针 !!!");
        snprintf(text, sizeof(text), "Head = 0x%X, Size = 0x%X", head, size);
        MemTraceLine(text);
        return;
    }
    if (head == qxmem::kGuard && tail == qxmem::kGuard) {
        Store32(block, 0);
        Store32(block + 8 + size, 0);
        for (Counters* c : {&g_total, &g_slot}) Count(*c, -1, -static_cast<int>(size));
        free(block);
        return;
    }
    MemTraceLine("内存有泄漏 !!!");
    snprintf(text, sizeof(text), "Head = 0x%X,Tail=0x%X, Size = 0x%X,Address =0x%lX", head, tail, size,
             static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(block)));
    MemTraceLine(text);
}

void MemTraceNote(const char* text, const void* block) {
    if (!g_tracing.load(std::memory_order_relaxed)) return;
    if (block == nullptr) {
        MemTraceLine(text);
        return;
    }
    std::uint32_t size = Load32(static_cast<const unsigned char*>(block) - 4);
    char line[CTrace::kMessageSize];
    snprintf(line, sizeof(line), "%s,usize is %ld", text, static_cast<long>(size));
    MemTraceLine(line);
}

void SetMemoryTrace(int on) { g_tracing.store(on != 0); }

int GetMemoryTrace() { return g_tracing.load() ? 1 : 0; }

CQX_Debug::CQX_Debug() {
    // The memory trace exists from the start whether tracing is on or not; its own enabled
    // flag and threshold are never consulted, since memory notes are plain lines.
    auto* trace = new CTrace(ProgramBaseName(), "Memo");
    trace->SetEnabled(1);
    trace->SetThreshold(3);
    g_memTrace.store(trace);
}

CQX_Debug::~CQX_Debug() {
    if (g_tracing.load()) WriteExitReport();
    delete g_memTrace.exchange(nullptr);
}

void CQX_Debug::WriteExitReport() {
    char line[256];
    snprintf(line, sizeof(line), "(EXIT)MEMDEBUG : MemSum=%d,MemNum=%d,NewTimes=%d,MessageBuf=%d", MemSum(),
             MemNum(), NewTimes(), 0);
    MemTraceLine(line);
    snprintf(line, sizeof(line), "(EXIT)MEMDEBUG : FrameNum=%d,NewFrameTimes=%d,LargeFrameNum=%d", 0, 0, 0);
    MemTraceLine(line);
    if (SlotMemSum() != 0 || SlotMemNum() != 0) {
        snprintf(line, sizeof(line), "MEM(APP=%d):MemSum=%d,MemNum=%d,NewTimes=%d", qxmem::kAppSlot,
                 SlotMemSum(), SlotMemNum(), SlotNewTimes());
        MemTraceLine(line);
    }
}

int CQX_Debug::MemSum() { return g_total.memSum.load(); }
int CQX_Debug::MemNum() { return g_total.memNum.load(); }
int CQX_Debug::NewTimes() { return g_total.newTimes.load(); }
int CQX_Debug::SlotMemSum() { return g_slot.memSum.load(); }
int CQX_Debug::SlotMemNum() { return g_slot.memNum.load(); }
int CQX_Debug::SlotNewTimes() { return g_slot.newTimes.load(); }
