#include "restoredatabase.h"

#include "startuphelpers.h"
#include "trace.h"

#include <sys/stat.h>

int RestoreDatabase(const RestoreRequest& request, std::string* error) {
    TraceMsg(1, "Begin RestoreDatabase");
    std::string reason;
    int result = 0;
    struct stat info {};
    CMySqlOptionFile options;
    int status = -1;
    if (stat(request.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a regular file: " + request.file;
    } else if (!options.Create(request.connection)) {
        reason = "cannot write the client option file";
    } else if (!RunAndWait(request.mysqlTool, {options.Argument(), "-D", request.schema}, &status,
                           request.file)) {
        reason = "cannot start " + request.mysqlTool;
    } else if (status != 0) {
        // The client stops at the first statement that fails and exits non-zero: a file that is
        // no dump, or a dump the server refuses, is no successful restore.
        reason = request.mysqlTool + " exited with " + std::to_string(status);
    } else {
        result = 1;
    }
    if (result == 0) TraceAlways("RestoreDatabase %s", reason.c_str());
    if (error != nullptr) *error = reason;
    TraceMsg(1, "End   RestoreDatabase");
    return result;
}
