/*
 * Connects TraceSink to the process-wide trace: AppSink answers Wants from the global enabled flag
 * and threshold and forwards lines to TraceMsg and TraceAlways. Msg and Plain format into a fixed
 * buffer of CTrace::kMessageSize bytes, cutting longer text.
 */
#include "frames/tracesink.h"

#include "common/ctrace.h"
#include "common/trace.h"

#include <cstdarg>
#include <cstdio>

namespace {

class AppSink final : public TraceSink {
public:
    bool Wants(int level) const override { return GetTraceEnabled() != 0 && level >= GetTraceLevel(); }
    void Levelled(int level, const char* message) override { TraceMsg(level, "%s", message); }
    void Always(const char* message) override { TraceAlways("%s", message); }
};

}  // namespace

void TraceSink::Msg(int level, const char* format, ...) {
    // Checking Wants first means an unwanted levelled line costs no formatting; Plain formats
    // unconditionally.
    if (!Wants(level)) return;
    char message[CTrace::kMessageSize] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    Levelled(level, message);
}

void TraceSink::Plain(const char* format, ...) {
    char message[CTrace::kMessageSize] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    Always(message);
}

TraceSink& AppTraceSink() {
    // A single function-local instance, built on the first call and shared by every caller.
    static AppSink sink;
    return sink;
}
