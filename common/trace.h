#pragma once

class CTrace;
class CK4200Log;

// Process-wide trace and daily log. Both exist from static start-up to process end: the
// application trace "<program folder>/trace/<base name>Trace.txt" (disabled, threshold 3 until
// main switches it on) and the daily log in "<program folder>/log" keeping 30 days.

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

// The singletons themselves; null before creation and after destruction at process end.
CTrace* AppTrace();
CK4200Log* AppLog();
