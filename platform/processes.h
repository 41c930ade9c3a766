#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Programs are started with posix_spawn and an argument vector, never through a shell.

struct SpawnOptions {
    std::string stdinFile;    // opened read-only as standard input when not empty
    std::string outputFile;   // standard output and error appended here when not empty
    bool newSession = false;  // detach from the caller's session (programs that outlive it)
};

// Starts program (argv[0] = program, then args). A program without "/" is looked up on PATH.
// It inherits standard input, output and error only: every other descriptor is closed, so that a
// program that outlives its starter holds none of its sockets, pipes or files open.
// Returns 0 with the child's pid, or the errno value of the failure (ENOENT for a missing program).
int SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options, pid_t* pid);

// Waits for a child; 0 with its exit status (or -1 when a signal ended it), else an errno value.
int WaitProgram(pid_t pid, int* exitStatus);

// Reaps a child that nobody waits for, so it leaves no zombie behind.
void ReapInBackground(pid_t pid);

// One running process as /proc shows it.
struct ProcessEntry {
    pid_t pid = 0;
    std::string comm;       // command name (at most 15 bytes)
    std::string exeName;    // file name of the executable, when readable
    std::string argv0Name;  // file name of the first argument
    std::string argv1Name;  // file name of the second argument (a script run by its interpreter)
};

// Every process that is not a zombie.
std::vector<ProcessEntry> ListProcesses();

// true when a listed process has exactly this name as its executable's file name, its first
// argument's file name or its command name. The kernel cuts command names to 15 bytes; a longer
// name matches a cut command name when an argument of the process carries the whole name (as a
// script run by its interpreter does).
bool ProcessNamed(const std::string& name);

// The path of program on PATH, or empty.
std::string FindOnPath(const std::string& program);
