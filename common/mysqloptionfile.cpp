/*
 * Writes connection values as a [client] option file in a newly made temporary file, and removes
 * it on the next Create or on destruction. FromSettings fills the values, Create writes them and
 * Argument names the file for the tool.
 */
#include "common/mysqloptionfile.h"
#include "common/backslashescape.h"
#include "platform/writeall.h"

#include "common/scrambler.h"
#include "common/settings.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Option-file values are quoted so that "#", blanks and quotes in a password survive.
std::string Quoted(const std::string& text) {
    return "\"" + BackslashEscape(text, "\\\"\n\r\t") + "\"";
}

}  // namespace

CMySqlOptionFile::~CMySqlOptionFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

bool CMySqlOptionFile::Create(const Values& values) {
    // A second Create removes the first file instead of leaving it behind.
    if (!path_.empty()) {
        unlink(path_.c_str());
        path_.clear();
    }
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/k4200-client-XXXXXX";
    // mkostemp replaces the Xs with a unique name; O_CLOEXEC keeps the descriptor out of programs
    // started later.
    int fd = mkostemp(pattern.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) return false;
    path_ = pattern;
    std::string content = "[client]\n";
    if (!values.user.empty()) content += "user=" + Quoted(values.user) + "\n";
    // The password line is written even when empty; the other keys only when set.
    content += "password=" + Quoted(values.password) + "\n";
    if (!values.host.empty()) content += "host=" + Quoted(values.host) + "\n";
    if (values.port > 0) content += "port=" + std::to_string(values.port) + "\n";
    if (!values.socket.empty()) content += "socket=" + Quoted(values.socket) + "\n";
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, content);
    // close runs even after a failed write, so the descriptor is not left open, and a failed close
    // also fails Create.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(path_.c_str());
        path_.clear();
    }
    return ok;
}

bool CMySqlOptionFile::FromSettings(Values* values) {
    settings::DbValues db = settings::ReadDbValues();
    values->host = db.host;
    values->port = db.port;
    values->socket = db.unixSocket;
    values->user = db.userName.empty() ? "root" : db.userName;
    values->password.clear();
    if (db.password.empty()) return true;
    bool ok = false;
    std::string plain = UnscramblePassword(db.password, &ok);
    if (!ok) return false;
    values->password = plain;
    return true;
}

std::string CMySqlOptionFile::Argument() const {
    return "--defaults-extra-file=" + path_;
}
