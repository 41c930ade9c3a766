#pragma once

#include <string>

// The program folder is the folder that holds the running executable; trace, log and data
// folders sit beside it.
std::string ProgramFolder();

// The program's base name from its command line: the first argument after its last path
// separator, up to (not including) the first '.' or blank. Held in a static buffer.
const char* ProgramBaseName();

// The base-name rule on its own, for a given first argument.
std::string BaseNameOf(const std::string& argv0);
