#pragma once

#include <cstdint>
#include <map>
#include <mutex>

class CModule;
struct CModuleMsg;

// Delivers messages between modules by id. One per process.
class CMsgRouter {
public:
    static CMsgRouter& Instance();

    // False (with an assertion line) for an id already registered.
    bool Register(std::uint32_t id, CModule* module);
    // False (with an assertion line) for an id not registered.
    bool Unregister(std::uint32_t id);
    // Takes the message: posts it to its receiver, forwards log and alarm messages to the first
    // module registered among their stand-ins, else traces and deletes it.
    void Route(CModuleMsg* msg);

private:
    CMsgRouter() = default;

    // Held across the lookup and the post, so a module cannot be unregistered and deleted
    // between the two.
    std::recursive_mutex lock_;
    std::map<std::uint32_t, CModule*> modules_;
};
