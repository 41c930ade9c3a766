#pragma once

#include <cstdint>
#include <string>

// The service's two text outputs: the daily log file (written directly, when a CFetchLog
// exists) and the trace (texts routed to the trace module, switched by Debug and Level).

// Assertions never stop the program: a failed one writes "Assert Failed At <file>, Line = <n>"
// to the log. Evaluates to the condition.
bool FetchAssert(bool condition, const char* file, int line);
#define FETCH_ASSERT(cond) FetchAssert(static_cast<bool>(cond), __FILE__, __LINE__)

// A line in the daily log.
void FetchLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A trace text (nothing while tracing is off).
void FetchTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A levelled trace text "level_NN| ..." (nothing while off or below the minimum level).
void FetchLevelTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The two process-wide switches.
void SetTraceSwitches(int on, int minimumLevel);
bool TraceOn();
int TraceMinimumLevel();

// Builds a log record packet (command 205, attribute 204) with the local address, the time and
// the program name, and routes it as a type-22 message from sender to receiver.
void SendLog(const std::string& text, int kind, std::uint32_t sender, std::uint32_t receiver);
// The local address the log records carry (host order).
void SetLogRecordAddress(std::uint32_t address);
