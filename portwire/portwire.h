#pragma once

#include "portwire/cportwirecallback.h"
#include "portwire/linkmodule.h"

// The link library's exports. The host loads the library at run time (dlopen) and looks these
// names up; they have C linkage so the names are plain.
//
// FindReq, InviteConnect, FrameSend, DelReq and PortwireSetBroadcast may be called from any thread,
// also from inside a callback. PortwireDel stops a running MainProcRun and waits for it to return,
// so it must be called from a thread other than the one running the loop, never from a callback.
extern "C" {

// Creates a link object. localIp is the dotted IPv4 address to bind and to name in invites; null,
// empty or not a dotted address means all addresses. Returns null when memory is short.
LinkModule* PortwireNew(CPortwireCallBack* callback, const char* localIp);
// Stops and destroys a link object made by PortwireNew.
void PortwireDel(LinkModule* module);
// Sets where find packets go: a dotted IPv4 address (the main key's BroadcastIP), or null or empty
// for 255.255.255.255. Returns 1 when set, 0 when the text is not a dotted address (the default is
// kept then). The library reads no settings itself, so the host passes this after PortwireNew.
int PortwireSetBroadcast(LinkModule* module, const char* broadcastIp);
// Tells the link loop to end: a MainProcRun running returns soon, one called later returns at
// once. Any thread. The host calls it, then joins the thread that runs the loop, then PortwireDel,
// so the loop never starts on a destroyed object.
void PortwireQuit(LinkModule* module);
// How responsive the loop has been since the last call: the passes it made and the longest
// time in microseconds it spent between two waits for its sockets, serving no box meanwhile.
// Both start anew with every call. Returns 1, or 0 for a null module. For diagnostics.
int PortwireLoopStats(LinkModule* module, std::uint64_t* passes, std::int64_t* longestBusyUs);
}

using PortwireNewFunc = LinkModule* (*)(CPortwireCallBack*, const char*);
using PortwireDelFunc = void (*)(LinkModule*);
using PortwireSetBroadcastFunc = int (*)(LinkModule*, const char*);
using PortwireQuitFunc = void (*)(LinkModule*);
using PortwireLoopStatsFunc = int (*)(LinkModule*, std::uint64_t*, std::int64_t*);

inline constexpr char kPortwireLibraryFile[] = "libportwire.so";
