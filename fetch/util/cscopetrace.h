#pragma once

// Traces "Begin <name>" on entry and "End   <name>" on exit at one level; at level 255 the end
// line is a plain trace.
class CScopeTrace {
public:
    CScopeTrace(const char* name, int level);
    ~CScopeTrace();
    CScopeTrace(const CScopeTrace&) = delete;
    CScopeTrace& operator=(const CScopeTrace&) = delete;

private:
    const char* name_;
    int level_;
};
