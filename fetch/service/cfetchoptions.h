#pragma once

#include <string>

// The command line of K4200fetch ("i:rskt:d").
struct CFetchOptions {
    bool install = false;
    bool remove = false;
    bool start = false;
    bool stop = false;
    int startType = 0;  // -t n; 0 when not given
    bool console = false;
    // Set when the usage was printed: the process ends with this code.
    bool usage = false;
    int exitCode = 0;

    // Parses argv; prints "hi!" for a rejected option and the usage (with the program's name)
    // through ACE's console log where the command line calls for it.
    static CFetchOptions Parse(int argc, char** argv);
    static void PrintUsage(const char* program);
};
