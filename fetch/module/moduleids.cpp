#include "fetch/module/moduleids.h"

#include "fetch/util/fetchoutput.h"

namespace moduleids {

namespace {

struct Name {
    std::uint32_t id;
    const char* own;
    const char* tracing;
};

// Ids 5 to 100 belong to other services on the same framework; they never run here but keep
// their names so that a stray message is traced readably.
const Name kNames[] = {
    {1, "[MODULE_MANAGER]", "[MODULE_MANAGER]"},  {3, "[MODULE_ALARM]", "[MODULE ALARM]"},
    {4, "[MODULE_LOG]", "[MODULE LOG]"},          {5, "[MODULE_DB]", "[MODULE DB]"},
    {10, "[MODULE_STAT]", "[MODULE STAT]"},       {16, "[MODULE_MONITOR]", "[MODULE MONITOR]"},
    {19, "[MODULE_CONFIG]", "[MODULE CONFIG]"},   {20, "[MODULE_CLIENT]", "[MODULE_CLIENT]"},
    {21, "[MODULE_SERVER]", "[MODULE_SERVER]"},   {22, "[MODULE_FILE]", "[MODULE_FILE]"},
    {26, "[MODULE_ACCOUNT]", "[MODULE ACCOUNT]"}, {32, "[MODULE_REPORT]", "[MODULE REPORT]"},
    {33, "[MODULE_BACKUP]", "[MODULE BACKUP]"},   {35, "[MODULE_TRACE]", "[MODULE_TRACE]"},
    {100000, nullptr, "[MODULE_SELF]"},
};

const char* Lookup(std::uint32_t id, bool own) {
    for (const Name& name : kNames) {
        if (name.id != id) continue;
        const char* text = own ? name.own : name.tracing;
        if (text != nullptr) return text;
        break;
    }
    FETCH_ASSERT(false);
    return "[UNKNOWN MODULE]";
}

}  // namespace

const char* OwnName(std::uint32_t id) {
    return Lookup(id, true);
}

const char* TracingName(std::uint32_t id) {
    return Lookup(id, false);
}

}  // namespace moduleids
