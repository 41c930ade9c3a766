/*
 * Holds the process-wide trace and daily log as two atomic pointers that AppTraceAndLog fills once
 * and empties at destruction. Each free function loads the pointer first and does nothing, or
 * returns 0, while it is null, so code that runs before construction, after destruction or in a
 * program without the object writes nothing. Messages are formatted into a CTrace::kMessageSize
 * buffer, so vsnprintf cuts longer text off.
 */
#include "common/trace.h"

#include "common/ck4200log.h"
#include "common/ctrace.h"
#include "common/programpath.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kLogKeepDays = 30;

constinit std::atomic<CTrace*> g_trace{nullptr};
constinit std::atomic<CK4200Log*> g_log{nullptr};
std::once_flag g_created;

}  // namespace

AppTraceAndLog::AppTraceAndLog() {
    // call_once keeps a second AppTraceAndLog object from creating a second trace and log.
    std::call_once(g_created, [] {
        g_trace.store(new CTrace(ProgramBaseName(), "Trace"));
        g_log.store(new CK4200Log(kLogKeepDays));
    });
}

AppTraceAndLog::~AppTraceAndLog() {
    // exchange takes each pointer out and nulls it in one step; the log is deleted before the
    // trace.
    delete g_log.exchange(nullptr);
    delete g_trace.exchange(nullptr);
}

CTrace* AppTrace() {
    return g_trace.load();
}

CK4200Log* AppLog() {
    return g_log.load();
}

void TraceMsg(int level, const char* format, ...) {
    CTrace* trace = AppTrace();
    // The enabled flag and the threshold are both checked before formatting, so a filtered line
    // costs no vsnprintf.
    if (trace == nullptr || !trace->GetEnabled() || level < trace->GetThreshold()) return;
    char message[CTrace::kMessageSize] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    trace->LevelledLine(level, message);
}

void TraceAlways(const char* format, ...) {
    CTrace* trace = AppTrace();
    if (trace == nullptr) return;
    char message[CTrace::kMessageSize] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    trace->PlainLine(message);
}

int LogMsg(const char* format, ...) {
    CK4200Log* log = AppLog();
    if (log == nullptr) return 0;
    char message[CTrace::kMessageSize] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    return log->Write(message);
}

int LogLevelMsg(int level, const char* format, ...) {
    char message[CTrace::kMessageSize] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    char levelled[CTrace::kMessageSize] = {};
    // The level is only printed, e.g. level 3 gives "level_03| " before the text; the result is 1
    // even when there is no log.
    snprintf(levelled, sizeof(levelled), "level_%02d| %s", level, message);
    if (CK4200Log* log = AppLog()) log->Write(levelled);
    return 1;
}

void SetTraceEnabled(int enabled) {
    if (CTrace* trace = AppTrace()) trace->SetEnabled(enabled);
}

void SetTraceLevel(int level) {
    if (CTrace* trace = AppTrace()) trace->SetThreshold(level);
}

int GetTraceEnabled() {
    CTrace* trace = AppTrace();
    return trace != nullptr ? trace->GetEnabled() : 0;
}

int GetTraceLevel() {
    CTrace* trace = AppTrace();
    return trace != nullptr ? trace->GetThreshold() : 0;
}
