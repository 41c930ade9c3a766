/*
 * Owns the module list. The constructor starts the shared timer manager and puts the trace module
 * first. Init appends the agent and registers each module with the router, StartAll starts them in
 * order, and StopAll shuts down, unregisters and deletes them. registered_ records which modules
 * the router knows, so StopAll only unregisters those.
 */
#include "fetch/module/cmodulemanager.h"

#include "fetch/module/cmodule.h"
#include "fetch/module/cmsgrouter.h"
#include "fetch/module/ctimermanager.h"
#include "fetch/util/ctracemod.h"
#include "fetch/util/fetchoutput.h"

#include <algorithm>

CModuleManager::CModuleManager(std::function<CModule*()> makeAgent, const std::string& traceFolder)
    : makeAgent_(std::move(makeAgent)) {
    // Start returns true at once when the manager already runs.
    CTimerManager::Instance().Start();
    modules_.push_back(new CTraceMod(traceFolder));
}

CModuleManager::~CModuleManager() {
    StopAll();
    CTimerManager::Instance().Stop();
}

bool CModuleManager::Init() {
    if (makeAgent_) {
        CModule* agent = makeAgent_();
        // A null agent fails Init, and the trace module is already in the list; StopAll later
        // deletes it.
        if (agent == nullptr) {
            FETCH_ASSERT(false);
            return false;
        }
        modules_.push_back(agent);
    }
    for (CModule* module : modules_) {
        if (std::find(registered_.begin(), registered_.end(), module) != registered_.end()) continue;
        if (!CMsgRouter::Instance().Register(module->ModuleId(), module)) {
            FETCH_ASSERT(false);
            return false;
        }
        registered_.push_back(module);
    }
    return true;
}

bool CModuleManager::StartAll() {
    for (CModule* module : modules_) {
        // A failure leaves the modules before it running; the caller must call StopAll.
        if (!module->Startup()) {
            FETCH_ASSERT(false);
            FetchTrace("Start module fail! (%s)", module->OwnName());
            return false;
        }
    }
    return true;
}

bool CModuleManager::StopAll() {
    bool ok = true;
    for (CModule* module : modules_) {
        module->Shutdown();
        auto found = std::find(registered_.begin(), registered_.end(), module);
        if (found != registered_.end()) {
            registered_.erase(found);
            if (!CMsgRouter::Instance().Unregister(module->ModuleId())) {
                FETCH_ASSERT(false);
                ok = false;
            }
        }
        // Deleted only after Shutdown has joined its threads and the router no longer holds it.
        delete module;
    }
    modules_.clear();
    return ok;
}
