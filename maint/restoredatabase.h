#pragma once

#include "mysqloptionfile.h"

#include <string>

// Everything a database restore needs, so that every program that offers one (the counter and
// the configuration tool) restores the same way.
struct RestoreRequest {
    std::string mysqlTool;                // the client program: a path, or a name looked up on PATH
    CMySqlOptionFile::Values connection;  // reaches the client through a private option file
    std::string schema;                   // the database the statements run in
    std::string file;                     // the backup file chosen by the user
};

// Runs the database client with its standard input on the file, without a shell. The file must
// be a regular file. 1 when the client ran and exited 0; else 0 with the reason in *error (for the
// trace; the user sees the fixed failure text).
int RestoreDatabase(const RestoreRequest& request, std::string* error = nullptr);
