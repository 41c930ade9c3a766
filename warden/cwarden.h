#pragma once

#include <cstdio>

// warden OPTION SERVICE: starts (-s), stops (-k) or removes (-r) one service and prints one line.
// Returns -1 after printing the usage, 0 in every other case (also when the action failed).
class CWarden {
public:
    static int Run(int argc, char** argv, std::FILE* out);
};
