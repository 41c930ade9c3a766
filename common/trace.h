#pragma once

class CTrace;
class CK4200Log;

// Process-wide trace and daily log: the application trace "<program folder>/trace/<base
// name>Trace.txt" (disabled, threshold 3 until main switches it on) and the daily log in
// "<program folder>/log" keeping 30 days. Only a program that defines an AppTraceAndLog object
// has them; in any other program the functions below write nothing.

// Define one object of this type at namespace scope in the main file of a program that has the
// application trace and the daily log: it creates both during static start-up and closes them at
// process end. Code that runs after that finds no trace and no log and writes nothing.
class AppTraceAndLog {
public:
    AppTraceAndLog();
    ~AppTraceAndLog();
    AppTraceAndLog(const AppTraceAndLog&) = delete;
    AppTraceAndLog& operator=(const AppTraceAndLog&) = delete;
};

// Levelled trace line, written when the trace is enabled and level >= threshold.
void TraceMsg(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Plain trace line, always written.
void TraceAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Daily log line; 1 when written, 0 when the day's file could not be opened.
int LogMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Daily log line carrying "level_NN| "; the level is printed, never used as a filter. Returns 1.
int LogLevelMsg(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void SetTraceEnabled(int enabled);
void SetTraceLevel(int level);
int GetTraceEnabled();
int GetTraceLevel();

// The singletons themselves; null in a program without them, and after process end closed them.
CTrace* AppTrace();
CK4200Log* AppLog();
