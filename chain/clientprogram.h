#pragma once

#include "store/database_param.h"

#include <string>
#include <vector>

// Runs one of the server's own client programs (mariadb-dump, mariadb) against a server: its
// connection values go in an option file of mode 0600 that lives only while the program runs, so
// a password never shows in the process list. inFile and outFile ("" for none) become the
// program's standard input and output. On failure error holds the program's last words.
bool RunClientProgram(const std::string& program, const database_param& server,
                      const std::vector<std::string>& args, const std::string& inFile,
                      const std::string& outFile, std::string* error);
