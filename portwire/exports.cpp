// The library's C entry points.
#include "portwire/portwire.h"

#include "portwire/portwirelink.h"

#include <new>

// Unmangled names with default visibility, exported even when the library hides other symbols.
#define PORTWIRE_EXPORT extern "C" __attribute__((visibility("default")))

PORTWIRE_EXPORT LinkModule* PortwireNew(CPortwireCallBack* callback, const char* localIp) {
    try {
        // Allocation failure gives null instead of an exception.
        return new PortwireLink(callback, localIp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PORTWIRE_EXPORT void PortwireDel(LinkModule* module) {
    // Deleting null does nothing.
    delete module;
}

PORTWIRE_EXPORT int PortwireSetBroadcast(LinkModule* module, const char* broadcastIp) {
    if (module == nullptr) return 0;
    // Every module handed out by PortwireNew is a PortwireLink.
    return static_cast<PortwireLink*>(module)->SetBroadcast(broadcastIp) ? 1 : 0;
}

PORTWIRE_EXPORT void PortwireQuit(LinkModule* module) {
    if (module != nullptr) static_cast<PortwireLink*>(module)->Quit();
}

// A null module returns 0; either out pointer may be null to skip that value.
PORTWIRE_EXPORT int PortwireLoopStats(LinkModule* module, std::uint64_t* passes, std::int64_t* longestBusyUs) {
    if (module == nullptr) return 0;
    const PortwireLink::LoopStats stats = static_cast<PortwireLink*>(module)->TakeLoopStats();
    if (passes != nullptr) *passes = stats.passes;
    if (longestBusyUs != nullptr) *longestBusyUs = stats.longestBusy.count();
    return 1;
}
