#pragma once

#include "common/mysqloptionfile.h"
#include "store/database_param.h"

#include <string>

// Everything a database restore needs, so that every program that offers one (the counter and
// the configuration tool) restores the same way.
struct RestoreRequest {
    std::string mysqlTool;                // the client program: a path, or a name looked up on PATH
    CMySqlOptionFile::Values connection;  // reaches the client through a private option file
    std::string schema;                   // the database whose tables are replaced
    std::string file;                     // the backup file chosen by the user
};

// What a restore did. A restore replaces all tables of the backup or changes nothing: the file is
// checked first, then loaded into a scratch schema beside the real one, and only a load that
// ran to its end is swapped in, all tables in one statement.
struct RestoreOutcome {
    enum class Result {
        Restored,    // every table of the backup replaced its namesake
        NotABackup,  // not a complete backup file of ours: nothing was touched
        Failed,      // the load or the swap failed: the data is as it was
    };
    Result result = Result::Failed;
    std::string reason;  // for the trace

    bool Restored() const { return result == Result::Restored; }
    // What the user is told when the restore did not happen (each window keeps its own text for
    // success).
    std::string FailureText() const;
};

// The connection values of the client's option file, for the program's own statements on the
// same server (schema empty: none chosen).
database_param ClientConnectionParam(const CMySqlOptionFile::Values& values, const std::string& schema);

// Runs the database client (in its sandbox mode, so no command of the client written in the
// file can run) with its standard input on the file, without a shell.
RestoreOutcome RestoreDatabase(const RestoreRequest& request);

// A backup as the maintenance thread writes it: a dump tool's header at the top, its completion
// trailer as the last line, and no line that is a command of the client rather than a
// statement. Empty when the file is one, else why not.
std::string CheckBackupFile(const std::string& path);
