/*
 * Keeps the process-wide map from module id to module and posts each routed message to its
 * receiver's queue. Route owns the message from entry: the unique_ptr deletes it on every path
 * that does not post it. A message for the log or alarm id with no such module goes to the first
 * registered id in a fixed list. Anything still undelivered is traced and dropped.
 */
#include "fetch/module/cmsgrouter.h"

#include "fetch/module/cmodule.h"
#include "fetch/module/cmodulemsg.h"
#include "fetch/module/moduleids.h"
#include "fetch/util/fetchoutput.h"

#include <memory>

CMsgRouter& CMsgRouter::Instance() {
    static CMsgRouter router;
    return router;
}

bool CMsgRouter::Register(std::uint32_t id, CModule* module) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // emplace keeps an existing entry, so a duplicate id fails and the first module stays.
    if (!modules_.emplace(id, module).second) {
        FETCH_ASSERT(false);
        return false;
    }
    return true;
}

bool CMsgRouter::Unregister(std::uint32_t id) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (modules_.erase(id) == 0) {
        FETCH_ASSERT(false);
        return false;
    }
    return true;
}

void CMsgRouter::Route(CModuleMsg* raw) {
    std::unique_ptr<CModuleMsg> msg(raw);
    std::unique_lock<std::recursive_mutex> guard(lock_);
    auto found = modules_.find(msg->to);
    if (found != modules_.end()) {
        found->second->Post(msg.release());
        return;
    }
    if (msg->to == moduleids::kLog || msg->to == moduleids::kAlarm) {
        // Ids are tried in this order. With only 26 and 32 registered, 26 gets the message and its
        // sender becomes the alarm id. With only 32, the sender is kept.
        for (std::uint32_t standIn : {10u, 5u, 26u, 19u, 16u, 32u, 33u}) {
            auto module = modules_.find(standIn);
            if (module == modules_.end()) continue;
            msg->to = standIn;
            if (standIn != 32 && standIn != 33) msg->from = moduleids::kAlarm;
            module->second->Post(msg.release());
            return;
        }
        FETCH_ASSERT(false);
    }
    // The map is no longer needed, so the lock is released before tracing.
    guard.unlock();
    // A trace text nobody takes is dropped quietly: tracing it would only route another.
    if (msg->to != moduleids::kTrace) {
        FETCH_ASSERT(false);
        FetchTrace("(TYPE : %d,STATUS : %d,LEN : %d) %s -> %s", msg->type, static_cast<int>(msg->status),
                   static_cast<int>(msg->data.size()), moduleids::TracingName(msg->from),
                   moduleids::TracingName(msg->to));
    }
}
