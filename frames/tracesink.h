#pragma once

// Where the frame code and the box table write their trace lines. The program passes the
// process-wide trace (AppTraceSink); tests and the fuzz target pass sinks of their own so
// they can read the lines or just exercise the formatting.
class TraceSink {
public:
    virtual ~TraceSink() = default;

    // True when a levelled line of this level would be written; lets callers skip formatting.
    virtual bool Wants(int level) const = 0;
    // A levelled line, written when Wants(level).
    virtual void Levelled(int level, const char* message) = 0;
    // A line written whatever the level settings are.
    virtual void Always(const char* message) = 0;

    // printf-style forms of the two above; the levelled one formats only when wanted.
    void Msg(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Plain(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The process-wide application trace (TraceMsg and TraceAlways).
TraceSink& AppTraceSink();
