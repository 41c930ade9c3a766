/*
 * Runs a client program with its connection settings held in a fresh private folder. OptionText
 * renders the database_param as a [client] option group, and RunClientProgram writes it to a new
 * file. It then forks, points the child's standard streams at files and execs the program. Finally
 * it waits and, on failure, turns the captured standard error into the message. Once the folder
 * exists, the folder and its files are removed on every return path.
 */
#include "chain/clientprogram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string OptionText(const database_param& server) {
    std::ostringstream out;
    out << "[client]\n";
    // Empty fields are left out so the client uses its own defaults; a socket with an empty host
    // and password writes only socket, user and the character set.
    if (server.unix_socket[0]) out << "socket=" << server.unix_socket << "\n";
    if (server.host[0]) out << "host=" << server.host << "\nport=" << server.port << "\n";
    out << "user=" << server.user << "\n";
    if (server.password[0]) out << "password=" << server.password << "\n";
    out << "default-character-set=utf8mb4\n";
    return out.str();
}

std::string TempBase() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    return base && *base ? base : "/tmp";
}

}  // namespace

bool RunClientProgram(const std::string& program, const database_param& server,
                      const std::vector<std::string>& args, const std::string& inFile,
                      const std::string& outFile, std::string* error) {
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700, so two runs
    // never share a folder.
    std::string folder = TempBase() + "/k4200-chain.XXXXXX";
    if (!mkdtemp(folder.data())) {
        *error = "no temporary folder for the client's settings";
        return false;
    }
    std::string options = folder + "/client.cnf";
    std::string errors = folder + "/errors";
    {
        // O_EXCL refuses an existing file, so the settings always go into a file this call created
        // with mode 0600.
        int fd = open(options.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        std::string text = OptionText(server);
        bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) close(fd);
        if (!written) {
            unlink(options.c_str());
            rmdir(folder.c_str());
            *error = "the client's settings could not be written";
            return false;
        }
    }
    // --defaults-file comes first, ahead of the caller's arguments, where the client programs
    // require it.
    std::vector<std::string> argv{program, "--defaults-file=" + options};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        int in = inFile.empty() ? open("/dev/null", O_RDONLY) : open(inFile.c_str(), O_RDONLY);
        int out = outFile.empty() ? open("/dev/null", O_WRONLY)
                                  : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 marks a stream that could not be opened and 127 a program exec could not start; the
        // parent reads 127 as a missing program.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        _exit(127);
    }
    int status = 0;
    // Success needs a fork, a reaped child and a normal exit with status 0; a signal or any other
    // status fails.
    bool ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        std::ifstream in(errors);
        std::string line, last;
        // Only the last non-empty line of standard error is kept as the message.
        while (std::getline(in, line)) {
            if (!line.empty()) last = line;
        }
        if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 127) last = program + " was not found";
        *error = last.empty() ? program + " failed" : last;
    }
    unlink(options.c_str());
    unlink(errors.c_str());
    rmdir(folder.c_str());
    return ok;
}
